// The updater: versions compared part by part, the manifest read, package signatures made and
// checked (a changed byte, another key, an altered comment), and the whole update against
// kiwa-service: a release published through its test hook and packaged by scripts/package.sh is
// offered, verified, unpacked beside the running version, switched to through `current`, and the
// restart through the launcher runs it. Bad signatures, versions that are not newer and install
// places that refuse writes leave the running version as it was. The product binary is stood in for
// by a small script that writes the version it belongs to into a report file.
#include "install_layout.h"
#include "local_service.h"
#include "process_control.h"
#include "release_signature.h"
#include "test_paths.h"
#include "updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

using namespace kiwa::shell;
using namespace Qt::StringLiterals;

namespace {

// Creates any missing parent folders first, so callers can write deep paths such as
// versions/0.3.23/bin/kiwa into an empty temporary folder. It returns false if the open fails or
// the write is short. The executable bits for owner, group and others are added only after the
// file is closed.
bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return true;
}

// Returns an empty array when the file can't be opened, so a report file that is not written yet
// reads as empty and the restart wait keeps polling instead of failing.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stands in for bin/kiwa: reports the version of the folder it was started from.
const QByteArray STAND_IN = "#!/bin/sh\ncat \"$(dirname \"$0\")/../VERSION\" > \"$KIWA_TEST_REPORT\"\n";

// Each case gives the expected result of compareVersions(a, b): 1 when a is newer, 0 when equal,
// -1 when older, and nullopt when either side does not parse. The table covers several rules:
// parts compare as numbers (0.10.0 beats 0.9.9), a missing part equals zero (1.0 equals 1.0.0), a
// leading v is accepted, and a pre-release tag sorts below the plain release with the same
// numbers.
TEST(UpdaterRules, VersionsComparePartByPart) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"0.3.24", "0.3.23", 1},       {"0.3.23", "0.3.23", 0},    {"0.3.22", "0.3.23", -1},
        {"0.10.0", "0.9.9", 1},        {"1.0", "1.0.0", 0},        {"v0.4.0", "0.3.99", 1},
        {"0.4.0-beta.1", "0.4.0", -1}, {"0.4.0", "0.4.0-rc.1", 1}, {"0.3.x", "0.3.23", std::nullopt},
        {"", "0.3.23", std::nullopt},
    };
    // All cases run in one test, so the streamed pair names the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " vs " << c.b;
}

TEST(UpdaterRules, ManifestNeedsAVersionAndThisPlatformsPackage) {
    QString error;
    const QByteArray good =
        R"({"version":"0.3.24","notes":"n","pub_date":"d","platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"c2ln"}}})";
    // The platform key passed here decides which platforms entry becomes manifest->url and the
    // signature.
    const auto manifest = parseReleaseManifest(good, u"linux-x86_64"_s, &error);
    ASSERT_TRUE(manifest) << error.toStdString();
    EXPECT_EQ(manifest->version, u"0.3.24"_s);
    EXPECT_EQ(manifest->url, QUrl(u"https://h/p.tar.gz"_s));
    // Each input must both fail and leave a message: a JSON array, text that is not JSON, a
    // version with no platforms, no entry for this platform, and an entry without a signature.
    for (const char* bad :
         {"[]", "not json", R"({"version":"x"})",
          R"({"version":"0.3.24","platforms":{"darwin-aarch64":{"url":"https://h/p","signature":"s"}}})",
          R"({"version":"0.3.24","platforms":{"linux-x86_64":{"url":"https://h/p"}}})"}) {
        // Clearing the error between inputs makes sure each message comes from the current input
        // and not from the one before.
        error.clear();
        EXPECT_FALSE(parseReleaseManifest(bad, u"linux-x86_64"_s, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(ReleaseSignature, OnlyTheUnchangedFileUnderTheConfiguredKeyPasses) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"package.tar.gz"_s);
    ASSERT_TRUE(writeFile(path, QByteArray(100'000, 'k')));
    const ReleaseKeyPair pair = generateReleaseKeyPair();
    const QString keyText = releasePublicKeyText(pair.publicKey);
    // The text form of the public key has a fixed length that the test pins.
    EXPECT_EQ(keyText.size(), 152);
    const auto key = parseReleasePublicKey(keyText);
    ASSERT_TRUE(key);
    // The comment text is bound into the signature; the otherComment case below shows that editing
    // it breaks verification.
    const auto signature = signReleaseFile(pair.secret, path, u"kiwa 0.3.24"_s);
    ASSERT_TRUE(signature);
    // verifyReleaseSignature returns an empty string on success and a message on failure, so every
    // check compares against QString().
    EXPECT_EQ(verifyReleaseSignature(*key, *signature, path), QString());
    EXPECT_EQ(verifyReleaseSignature(*key, signature->toBase64(), path), QString())
        << "as the manifest carries it";

    // A second freshly generated pair gives a key that never signed this file.
    const auto foreign = parseReleasePublicKey(releasePublicKeyText(generateReleaseKeyPair().publicKey));
    EXPECT_NE(verifyReleaseSignature(*foreign, *signature, path), QString());
    QByteArray otherComment = *signature;
    // Only the comment inside the signature changes here; the package bytes are still the ones
    // that were signed.
    otherComment.replace("kiwa 0.3.24", "kiwa 9.9.99");
    EXPECT_NE(verifyReleaseSignature(*key, otherComment, path), QString());
    EXPECT_NE(verifyReleaseSignature(*key, "garbage", path), QString());
    QByteArray bytes = readFile(path);
    // One byte out of the 100,000 is changed after signing and the file is written back, so the
    // otherwise valid signature must now fail.
    bytes[5000] = 'x';
    ASSERT_TRUE(writeFile(path, bytes));
    EXPECT_NE(verifyReleaseSignature(*key, *signature, path), QString());
    EXPECT_FALSE(parseReleasePublicKey(u"not a key"_s));
}

class UpdaterE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // The service has to be running before updater() asks it for its base URL.
        ASSERT_TRUE(service.start());
        root = temp.filePath(u"install"_s);
        report = temp.filePath(u"report.txt"_s);
        qputenv("KIWA_TEST_REPORT", QFile::encodeName(report));
        // The installed 0.3.23: its folder, `current`, and the launcher beside them.
        ASSERT_TRUE(writeFile(root + u"/versions/0.3.23/bin/kiwa"_s, STAND_IN, true));
        ASSERT_TRUE(writeFile(root + u"/versions/0.3.23/VERSION"_s, "0.3.23\n"));
        // The link is relative, versions/0.3.23, which is the exact text that currentTarget() and
        // expectUntouched compare against.
        ASSERT_TRUE(QFile::link(u"versions/0.3.23"_s, root + u"/current"_s));
        ASSERT_TRUE(
            QFile::copy(kiwa::testing::paths::sourceDir() + u"/scripts/kiwa-launcher.sh"_s, launcher()));
        keys = generateReleaseKeyPair();
        keyFile = temp.filePath(u"release.key"_s);
        ASSERT_TRUE(writeFile(keyFile, releaseSecretKeyText(keys.secret)));
    }
    void TearDown() override {
        // If a test stops between mounting and unmounting, this flag makes sure the bind mount is
        // removed before the temporary folder is deleted.
        if (readOnlyMount)
            QProcess::execute(u"umount"_s, {root});
        qunsetenv("KIWA_TEST_REPORT");
    }

    QString launcher() const { return root + u"/kiwa"_s; }
    // The link's own text: a relative link keeps working when the whole install folder is moved.
    QString currentTarget() const {
        // The error_code form of read_symlink does not throw. A missing current, or one that is
        // not a link, yields an empty string, which fails any comparison with a version path.
        std::error_code error;
        const auto target =
            std::filesystem::read_symlink(QFile::encodeName(root + u"/current"_s).toStdString(), error);
        return error ? QString() : QString::fromStdString(target.string());
    }
    QStringList versionFolders() const {
        // Hidden entries are listed too, so a leftover dot-named staging folder under versions
        // breaks the single-folder expectation.
        return QDir(root + u"/versions"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // scripts/package.sh over a stand-in install folder; the package's path and its signature.
    std::pair<QString, QByteArray> package(const QString& version) {
        const QString folder = temp.filePath(u"build-"_s + version);
        writeFile(folder + u"/bin/kiwa"_s, STAND_IN, true);
        QProcess script;
        script.start(kiwa::testing::paths::sourceDir() + u"/scripts/package.sh"_s,
                     {u"--from"_s, folder, u"--version"_s, version, u"--key"_s, keyFile, u"--out"_s,
                      temp.filePath(u"dist"_s), u"--signer"_s, kiwa::testing::paths::releaseSignTool()});
        // A timeout after 60 seconds or a non-zero exit records a failure with the script's stderr
        // and returns empty strings; callers check path.isEmpty().
        if (!script.waitForFinished(60'000) || script.exitCode() != 0) {
            ADD_FAILURE() << script.readAllStandardError().toStdString();
            return {};
        }
        // The script prints the package path on stdout, and the signature is read from the sibling
        // .sig file, trimmed of its trailing whitespace.
        const QString path = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
        return {path, readFile(path + u".sig"_s).trimmed()};
    }
    void publish(const QString& version, const QString& path, const QByteArray& signature) {
        // The package bytes travel base64-encoded in the JSON body, and the signature is passed as
        // given.
        const auto reply = service.call("POST", u"/__test/publish-release"_s,
                                        {{u"version"_s, version},
                                         {u"notes"_s, u"Faster start."_s},
                                         {u"file"_s, QString::fromLatin1(readFile(path).toBase64())},
                                         {u"signature"_s, QString::fromLatin1(signature)}});
        ASSERT_EQ(reply.status, 200) << QJsonDocument(reply.body).toJson().toStdString();
    }

    // allowHttp defaults to true: the last check of the version test shows that the local
    // service's URL is refused as insecure without it.
    std::unique_ptr<Updater> updater(InstallFileOps ops = InstallFileOps::system(), bool allowHttp = true) {
        UpdaterConfig config{service.baseUrl() + u"/downloads/latest.json"_s,
                             releasePublicKeyText(keys.publicKey), allowHttp};
        // The updater is always told it runs 0.3.23, which matches the folder SetUp installs.
        return std::make_unique<Updater>(config, u"0.3.23"_s, InstallLayout(root, std::move(ops)));
    }
    struct Checked {
        bool done = false;
        std::optional<UpdateFound> found;
        QString error;
    };
    // check reports through a callback. The callback fills result, and qWaitFor runs the event
    // loop for up to 20 seconds until done is set.
    Checked check(Updater& u) {
        Checked result;
        u.check([&](std::optional<UpdateFound> found, const QString& error) {
            result = {true, std::move(found), error};
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.done; }, 20'000));
        return result;
    }
    // Follows the same pattern for downloadAndInstall, with a 60-second limit; an empty error
    // string means the install succeeded.
    QString install(Updater& u) {
        bool done = false;
        QString error;
        u.downloadAndInstall([&](const QString& e) {
            done = true;
            error = e;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 60'000));
        return error;
    }
    void expectUntouched(const char* why) {
        // Every refused install must leave this state: current still names versions/0.3.23,
        // versions holds only that folder, and the old binary is still executable through current.
        EXPECT_EQ(currentTarget(), u"versions/0.3.23"_s) << why;
        EXPECT_EQ(versionFolders(), QStringList{u"0.3.23"_s}) << why << ": nothing staged or left behind";
        EXPECT_TRUE(QFileInfo(root + u"/current/bin/kiwa"_s).isExecutable()) << why;
    }

    QTemporaryDir temp;
    kiwa::testing::LocalService service;
    QString root;
    QString report;
    QString keyFile;
    ReleaseKeyPair keys;
    // This is true only while the bind mount is active, so TearDown unmounts only in that case.
    bool readOnlyMount = false;
};

TEST_F(UpdaterE2E, ANewerSignedReleaseIsInstalledBesideTheOldAndTheRestartRunsIt) {
    const auto [path, signature] = package(u"0.3.24"_s);
    ASSERT_FALSE(path.isEmpty());
    publish(u"0.3.24"_s, path, signature);
    auto u = updater();
    // The check has to offer the release, carrying the notes that publish sent along with it.
    const Checked offered = check(*u);
    ASSERT_TRUE(offered.found) << offered.error.toStdString();
    EXPECT_EQ(offered.found->release.version, u"0.3.24"_s);
    EXPECT_EQ(offered.found->currentVersion, u"0.3.23"_s);
    EXPECT_EQ(offered.found->release.notes, u"Faster start."_s);

    // A successful install switches current and keeps both version folders side by side.
    ASSERT_EQ(install(*u), QString());
    EXPECT_EQ(currentTarget(), u"versions/0.3.24"_s);
    EXPECT_EQ(versionFolders(), (QStringList{u"0.3.23"_s, u"0.3.24"_s})) << "side by side, no staging left";
    // A fresh InstallLayout reads the version back from disk, independent of the updater's own
    // state.
    EXPECT_EQ(InstallLayout(root).currentVersion(), u"0.3.24"_s);

    int quits = 0;
    // The callback counts the shell's own quit; restart must call it exactly once while the
    // launcher starts the installed version.
    ProcessControl process(launcher(), [&] { ++quits; });
    ASSERT_TRUE(process.restart());
    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(report).trimmed() == "0.3.24"; }, 20'000))
        << "the restarted process reports " << readFile(report).toStdString();
}

TEST_F(UpdaterE2E, ABadOrForeignSignatureIsRefusedAndNothingIsReplaced) {
    const auto [path, signature] = package(u"0.3.24"_s);
    // A second real package, whose valid signature belongs to different bytes.
    const auto [otherPath, otherSignature] = package(u"0.3.25"_s);
    // The same package signed by someone else's key.
    const ReleaseKeyPair stranger = generateReleaseKeyPair();
    // This is signed with the same comment as the genuine signature, so only the key differs.
    const QByteArray foreign = signReleaseFile(stranger.secret, path, u"kiwa 0.3.24"_s)->toBase64();
    struct Case {
        const char* name;
        QByteArray signature;
    };
    // Each case publishes the genuine 0.3.24 package paired with a wrong signature.
    const Case cases[] = {{"another package's signature", otherSignature},
                          {"a foreign key", foreign},
                          {"no signature at all", "bm90IGEgc2lnbmF0dXJl"}};
    for (const Case& c : cases) {
        publish(u"0.3.24"_s, path, c.signature);
        auto u = updater();
        // The check only reads the manifest, so it still offers the update; the refusal has to
        // come at install time.
        ASSERT_TRUE(check(*u).found) << c.name;
        const QString error = install(*u);
        EXPECT_FALSE(error.isEmpty()) << c.name;
        expectUntouched(c.name);
    }
}

TEST_F(UpdaterE2E, AnEqualOrOlderVersionIsNotOfferedAndHttpIsRefusedOutsideTheTestSwitch) {
    for (const QString& version : {u"0.3.23"_s, u"0.3.22"_s}) {
        const auto [path, signature] = package(version);
        publish(version, path, signature);
        auto u = updater();
        const Checked result = check(*u);
        // A version that is not newer is neither an update nor an error.
        EXPECT_FALSE(result.found) << version.toStdString();
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        // With nothing found, install has nothing to fetch and must return an error rather than
        // report success.
        EXPECT_FALSE(install(*u).isEmpty()) << "nothing offered, nothing to install";
        expectUntouched("not newer");
    }
    auto plain = updater(InstallFileOps::system(), false);
    // Without the HTTP switch the plain-http manifest URL is refused, and the message says
    // insecure.
    EXPECT_TRUE(check(*plain).error.contains(u"insecure"_s));
}

TEST_F(UpdaterE2E, AnInstallPlaceThatRefusesWritesKeepsTheRunningVersionAndSaysWhy) {
    const auto [path, signature] = package(u"0.3.24"_s);
    publish(u"0.3.24"_s, path, signature);

    // The real thing where the machine allows it: the install folder bound read-only onto itself
    // (as root, a mode bit would not stop the writes).
    if (QProcess::execute(u"mount"_s, {u"--bind"_s, root, root}) == 0) {
        // The flag is set before the remount, so TearDown still unmounts even if the remount
        // assertion fails.
        readOnlyMount = true;
        // Once remounted read-only, writes under root fail with EROFS whatever the mode bits say.
        ASSERT_EQ(QProcess::execute(u"mount"_s, {u"-o"_s, u"remount,bind,ro"_s, root}), 0);
        auto u = updater();
        ASSERT_TRUE(check(*u).found);
        const QString error = install(*u);
        // The updater's message carries the errno as "(os error N)", here EROFS.
        EXPECT_TRUE(error.contains(u"(os error 30)"_s)) << error.toStdString();
        expectUntouched("read-only mount");
        QProcess::execute(u"umount"_s, {root});
        readOnlyMount = false;
    } else {
        std::printf("no read-only bind here; the errno cases below stand for it\n");
    }

    // The failures a desktop user meets, at each step, by the errno the system gives.
    struct Case {
        const char* step;
        int error;
        const char* expected;
    };
    // Each case replaces one InstallFileOps operation with one that fails, and expects the errno
    // number in the error text: EROFS 30, EACCES 13 and EXDEV 18, as on Linux.
    const Case cases[] = {
        {"mkdir", EROFS, "(os error 30)"},  {"mkdir", EACCES, "(os error 13)"},
        {"rename", EXDEV, "(os error 18)"}, {"symlink", EACCES, "(os error 13)"},
        {"switch", EROFS, "(os error 30)"},
    };
    for (const Case& c : cases) {
        InstallFileOps ops = InstallFileOps::system();
        // An untouched copy of the operations, so a wrapped rename can pass on every call it does
        // not fail.
        const InstallFileOps real = ops;
        const QString step = QString::fromLatin1(c.step);
        const int code = c.error;
        // Sets errno and returns -1, the way a failing POSIX call reports, so the updater reads
        // the code from errno.
        auto failing = [code] {
            errno = code;
            return -1;
        };
        if (step == u"mkdir")
            ops.makeDirectory = [failing](const QString&) { return failing(); };
        if (step == u"rename")
            ops.rename = [failing, real](const QString& from, const QString& to) {
                return from.contains(u"/.staging-"_s) ? failing() : real.rename(from, to);
            };
        if (step == u"symlink")
            ops.symlink = [failing](const QString&, const QString&) { return failing(); };
        if (step == u"switch")
            ops.rename = [failing, real](const QString& from, const QString& to) {
                return to.endsWith(u"/current"_s) ? failing() : real.rename(from, to);
            };
        auto u = updater(ops);
        ASSERT_TRUE(check(*u).found);
        const QString error = install(*u);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.expected))) << c.step << ": " << error.toStdString();
        expectUntouched(c.step);
        // No .current-* entry may remain in root after any failed step; System and Hidden are
        // listed so dangling links and dot-named files are counted.
        EXPECT_EQ(QDir(root).entryList({u".current-*"_s}, QDir::AllEntries | QDir::System | QDir::Hidden),
                  QStringList())
            << c.step;
    }
}

} // namespace
