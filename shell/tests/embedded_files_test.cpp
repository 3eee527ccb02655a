#include "embedded_files.h"

#include <brotli/encode.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kiwa::shell;

namespace {

// A small embedded table built the way the packer builds the real one.
class Fixture {
public:
    explicit Fixture(std::vector<std::pair<std::string, std::string>> files) {
        for (auto& [key, raw] : files) {
            size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
            std::string out(size, '\0');
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                  reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                  reinterpret_cast<uint8_t*>(out.data()));
            out.resize(size);
            m_keys.push_back(key);
            m_blobs.push_back(std::move(out));
            m_rawSizes.push_back(raw.size());
        }
        for (size_t i = 0; i < m_keys.size(); ++i) {
            m_entries.push_back({m_keys[i].c_str(), reinterpret_cast<const unsigned char*>(m_blobs[i].data()),
                                 m_blobs[i].size(), m_rawSizes[i]});
        }
    }
    std::span<const EmbeddedEntry> table() const { return m_entries; }

private:
    std::vector<std::string> m_keys, m_blobs;
    std::vector<size_t> m_rawSizes;
    std::vector<EmbeddedEntry> m_entries;
};

const Fixture& site() {
    static const Fixture fixture({{"/index.html", "INDEX"},
                                  {"/settings/about.html", "ABOUT"},
                                  {"/chat/index.html", "CHAT"},
                                  {"/tray-preview.html", "PANEL"},
                                  {"/sounds/kiwa_message.wav", std::string("RIFF\0\1\2", 7)}});
    return fixture;
}

struct LookupCase {
    const char* request;
    const char* key;
    const char* body;
};

class EmbeddedLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(EmbeddedLookup, FollowsTheFiveRules) {
    const EmbeddedFiles files(site().table());
    const auto& c = GetParam();
    const auto key = files.resolve(QString::fromUtf8(c.request));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->toStdString(), c.key);
    EXPECT_EQ(files.read(QString::fromUtf8(c.request))->toStdString(), c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EmbeddedLookup,
    ::testing::Values(LookupCase{"", "index.html", "INDEX"}, LookupCase{"/", "index.html", "INDEX"},
                      LookupCase{"/settings/about", "settings/about.html", "ABOUT"},
                      LookupCase{"/settings/about/", "settings/about.html", "ABOUT"},
                      LookupCase{"/settings/about.html", "settings/about.html", "ABOUT"},
                      LookupCase{"/chat", "chat/index.html", "CHAT"},
                      LookupCase{"/chat/", "chat/index.html", "CHAT"},
                      LookupCase{"tray-preview.html", "tray-preview.html", "PANEL"},
                      LookupCase{"/no/such/route", "index.html", "INDEX"},
                      LookupCase{"/settings", "index.html", "INDEX"}));

TEST(EmbeddedFiles, BinaryBytesSurviveTheRoundTrip) {
    const EmbeddedFiles files(site().table());
    const auto bytes = files.readExact(QStringLiteral("/sounds/kiwa_message.wav"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray("RIFF\0\1\2", 7));
}

TEST(EmbeddedFiles, NoIndexMeansNothingResolves) {
    const Fixture bare(std::vector<std::pair<std::string, std::string>>{{"/a.txt", "A"}});
    const EmbeddedFiles files(bare.table());
    EXPECT_FALSE(files.resolve(QStringLiteral("/missing")).has_value());
    EXPECT_TRUE(files.resolve(QStringLiteral("/a.txt")).has_value());
}

TEST(EmbeddedFiles, CorruptBytesAreNotServed) {
    const unsigned char junk[] = {1, 2, 3, 4};
    const EmbeddedEntry entries[] = {{"/index.html", junk, sizeof junk, 10}};
    const EmbeddedFiles files(entries);
    EXPECT_FALSE(files.read(QStringLiteral("/")).has_value());
}

TEST(EmbeddedFiles, TheBuiltInTableHoldsTheAssets) {
    const EmbeddedFiles files(builtInEmbeddedTable());
    for (const char* key : {"/sounds/kiwa_message.wav", "/icons/kiwa.svg", "/fonts/dm-mono-latin-400-normal.woff",
                            "/fonts/silkscreen-latin-400-normal.woff", "/icons/lucide/send.svg"}) {
        const auto bytes = files.readExact(QString::fromLatin1(key));
        ASSERT_TRUE(bytes) << key;
        EXPECT_GT(bytes->size(), 100) << key;
    }
}

} // namespace
