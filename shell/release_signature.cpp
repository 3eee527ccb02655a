/*
 * Creates and checks Ed25519 signatures on release files with libsodium, in the layout the header
 * describes. verifyReleaseSignature parses the signature text and checks the algorithm tag and key
 * id. It then verifies the file signature, over either the file's BLAKE2b-512 hash or its raw
 * bytes. Last, it verifies the global signature that binds the trusted comment to the file
 * signature. The signing side produces exactly the shapes the parsers accept, always using the
 * hashed variant. All Base64 input goes through one strict decoder that fails on any invalid
 * character instead of skipping it.
 */
#include "release_signature.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <sodium.h>

namespace kiwa::shell {

namespace {

constexpr int KEY_ID_BYTES = 8;
constexpr int HASH_BYTES = 64;
const QByteArray PUBLIC_KEY_COMMENT = QByteArrayLiteral("untrusted comment: minisign public key ");
const QByteArray TRUSTED_PREFIX = QByteArrayLiteral("trusted comment: ");

bool sodiumReady() {
    // The static is initialised once per process; sodium_init returns 1 when libsodium is already
    // initialised, so any non-negative result counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QByteArray> strictBase64(const QByteArray& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

// BLAKE2b-512 of the file, read in pieces; nothing when it cannot be read.
std::optional<QByteArray> hashFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    crypto_generichash_state state;
    // No key and a 64-byte output: the unkeyed BLAKE2b-512 hash that "ED" signatures sign.
    crypto_generichash_init(&state, nullptr, 0, HASH_BYTES);
    while (!file.atEnd()) {
        // Reads 1 MiB at a time, so large packages are never held in memory whole.
        const QByteArray chunk = file.read(1 << 20);
        // An empty chunk together with an error means the read failed; the partial hash is
        // discarded.
        if (chunk.isEmpty() && file.error() != QFile::NoError)
            return std::nullopt;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                                  quint64(chunk.size()));
    }
    QByteArray hash(HASH_BYTES, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), HASH_BYTES);
    return hash;
}

bool verifyDetached(const QByteArray& signature, const QByteArray& message, const QByteArray& key) {
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

QByteArray signDetached(const QByteArray& message, const QByteArray& secret) {
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length output is not needed because detached signatures are always crypto_sign_BYTES
    // long.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char*>(secret.constData()));
    return signature;
}

QByteArray keyIdHex(const QByteArray& keyId) {
    // minisign prints the little-endian id as a number.
    QByteArray reversed = keyId;
    // For example, id bytes 01 02 03 04 05 06 07 08 print as 0807060504030201, 16 hex digits.
    std::reverse(reversed.begin(), reversed.end());
    return reversed.toHex().toUpper();
}

} // namespace

std::optional<ReleasePublicKey> parseReleasePublicKey(const QString& base64KeyFile) {
    // There are two Base64 layers: the configured string decodes to the key file, and that file's
    // second line decodes again to the key body.
    const auto file = strictBase64(base64KeyFile.toLatin1());
    if (!file)
        return std::nullopt;
    const QList<QByteArray> lines = file->trimmed().split('\n');
    // Exactly two lines are required after trimming; only the comment's prefix is checked, and its
    // key id text is not compared with the body.
    if (lines.size() != 2 || !lines[0].startsWith("untrusted comment:"))
        return std::nullopt;
    const auto body = strictBase64(lines[1]);
    // The body must be 2 + 8 + 32 = 42 bytes starting with "Ed"; the key id is bytes 2 to 9 and
    // the public key is the last 32.
    if (!body || body->size() != 2 + KEY_ID_BYTES + int(crypto_sign_PUBLICKEYBYTES) ||
        !body->startsWith("Ed"))
        return std::nullopt;
    return ReleasePublicKey{body->mid(2, KEY_ID_BYTES), body->mid(2 + KEY_ID_BYTES)};
}

QString verifyReleaseSignature(const ReleasePublicKey& key, const QByteArray& signatureFile,
                               const QString& path) {
    if (!sodiumReady())
        return QStringLiteral("the signature library could not start");
    // Text that already starts with the comment line is used as is; anything else must be Base64
    // of the whole file, as the manifest carries it.
    QByteArray text = signatureFile.trimmed();
    if (!text.startsWith("untrusted comment:")) {
        const auto decoded = strictBase64(text);
        if (!decoded)
            return QStringLiteral("the update's signature is not readable");
        text = decoded->trimmed();
    }
    const QList<QByteArray> lines = text.split('\n');
    // Exactly four lines are required, the third holding the trusted comment; trimming removed any
    // final newline, so it does not count as a fifth line.
    if (lines.size() != 4 || !lines[2].startsWith(TRUSTED_PREFIX))
        return QStringLiteral("the update's signature is not readable");
    const auto body = strictBase64(lines[1]);
    const auto global = strictBase64(lines[3]);
    // The body must be 2 + 8 + 64 = 74 bytes and the global signature exactly 64 bytes, the sizes
    // the verification calls below rely on.
    if (!body || body->size() != 2 + KEY_ID_BYTES + int(crypto_sign_BYTES) || !global ||
        global->size() != int(crypto_sign_BYTES))
        return QStringLiteral("the update's signature is not readable");
    const QByteArray algorithm = body->left(2);
    if (algorithm != "ED" && algorithm != "Ed")
        return QStringLiteral("the update's signature uses an unknown scheme");
    // The key id is compared before any signature check, so a package signed with another key gets
    // its own message.
    if (body->mid(2, KEY_ID_BYTES) != key.keyId)
        return QStringLiteral("the update was signed with another key");
    const QByteArray signature = body->mid(2 + KEY_ID_BYTES);

    std::optional<QByteArray> message;
    // "ED" signs the 64-byte hash of the file, which is streamed; "Ed" signs the file's bytes,
    // which are read whole into memory.
    if (algorithm == "ED") {
        message = hashFile(path);
    } else {
        QFile file(path);
        // If the file cannot be opened, message stays empty and is reported below as unreadable.
        if (file.open(QIODevice::ReadOnly))
            message = file.readAll();
    }
    if (!message)
        return QStringLiteral("the downloaded update could not be read");
    if (!verifyDetached(signature, *message, key.key))
        return QStringLiteral("the update's signature does not match its contents");
    const QByteArray trusted = lines[2].mid(TRUSTED_PREFIX.size()).trimmed();
    // The global signature covers the file signature followed by the trusted comment. Changing the
    // comment, or pairing it with another signature, fails here even when the file signature is
    // valid.
    if (!verifyDetached(*global, signature + trusted, key.key))
        return QStringLiteral("the update's signature comment was altered");
    return {};
}

ReleaseKeyPair generateReleaseKeyPair() {
    // Initialises libsodium before the key pair and the random id are generated.
    sodiumReady();
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secret(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secret.data()));
    QByteArray keyId(KEY_ID_BYTES, '\0');
    // The key id is random and shared by both halves, so a signature names the public key that
    // checks it.
    randombytes_buf(keyId.data(), KEY_ID_BYTES);
    return {{keyId, secret}, {keyId, publicKey}};
}

QString releasePublicKeyText(const ReleasePublicKey& key) {
    // Built as a two-line file, then Base64-encoded as a whole: the same double layer that
    // parseReleasePublicKey unwraps.
    const QByteArray file = PUBLIC_KEY_COMMENT + keyIdHex(key.keyId) + '\n' +
                            (QByteArrayLiteral("Ed") + key.keyId + key.key).toBase64() + '\n';
    return QString::fromLatin1(file.toBase64());
}

std::optional<QByteArray> signReleaseFile(const ReleaseSecretKey& key, const QString& path,
                                          const QString& trustedComment) {
    if (!sodiumReady())
        return std::nullopt;
    const auto hash = hashFile(path);
    if (!hash)
        return std::nullopt;
    // Always the hashed "ED" variant: the file is streamed through hashFile and its 64-byte hash
    // is signed.
    const QByteArray signature = signDetached(*hash, key.secret);
    // Newlines in the comment become spaces, so the signature file stays four lines long.
    const QByteArray trusted = trustedComment.toUtf8().replace('\n', ' ');
    const QByteArray global = signDetached(signature + trusted, key.secret);
    return QByteArrayLiteral("untrusted comment: signature from kiwa release key ") + keyIdHex(key.keyId) +
           '\n' + (QByteArrayLiteral("ED") + key.keyId + signature).toBase64() + '\n' + TRUSTED_PREFIX +
           trusted + '\n' + global.toBase64() + '\n';
}

QByteArray releaseSecretKeyText(const ReleaseSecretKey& key) {
    // The key id and then the secret, 8 + 64 = 72 bytes before Base64.
    return (key.keyId + key.secret).toBase64();
}

std::optional<ReleaseSecretKey> parseReleaseSecretKey(const QByteArray& text) {
    const auto bytes = strictBase64(text);
    // Anything but exactly 72 decoded bytes is rejected; the key id is the first 8 bytes and the
    // secret the rest.
    if (!bytes || bytes->size() != KEY_ID_BYTES + int(crypto_sign_SECRETKEYBYTES))
        return std::nullopt;
    return ReleaseSecretKey{bytes->left(KEY_ID_BYTES), bytes->mid(KEY_ID_BYTES)};
}

} // namespace kiwa::shell
