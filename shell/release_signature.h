#pragma once

// Signatures of release packages: Ed25519 in the minisign file formats, on libsodium.
//
// The public key the application carries is Base64 of a two-line key file:
//   untrusted comment: minisign public key <key id, 16 hex digits>
//   <Base64 of "Ed", the 8-byte key id and the 32-byte key>
// A detached signature is the four-line signature file (the manifest carries it Base64-encoded):
//   untrusted comment: …
//   <Base64 of "ED", the key id and the 64-byte signature of the file's BLAKE2b-512 hash>
//   trusted comment: …
//   <Base64 of the 64-byte signature of the first signature followed by the trusted comment>
// ("Ed" in place of "ED" signs the file's bytes themselves.)

#include <QByteArray>
#include <QString>
#include <optional>

namespace kiwa::shell {

struct ReleasePublicKey {
    QByteArray keyId; // 8 bytes
    QByteArray key;   // 32 bytes
};

struct ReleaseSecretKey {
    QByteArray keyId;  // 8 bytes
    QByteArray secret; // 64 bytes (libsodium's seed + public key)
};

// The key the application is configured with; nothing when it is not a key file of this format.
std::optional<ReleasePublicKey> parseReleasePublicKey(const QString& base64KeyFile);

// Checks the detached signature (`signatureFile`, the file text or its Base64) of the file at
// `path`. An empty answer means valid; otherwise what is wrong with it.
QString verifyReleaseSignature(const ReleasePublicKey& key, const QByteArray& signatureFile,
                               const QString& path);

// Making keys and signatures: the release tool and the tests.
struct ReleaseKeyPair {
    ReleaseSecretKey secret;
    ReleasePublicKey publicKey;
};
ReleaseKeyPair generateReleaseKeyPair();
// Base64 of the public key file (152 characters).
QString releasePublicKeyText(const ReleasePublicKey& key);
// The signature file text for the file at `path`; nothing when it cannot be read.
std::optional<QByteArray> signReleaseFile(const ReleaseSecretKey& key, const QString& path,
                                          const QString& trustedComment);
// The secret key as one line of text (key id and secret, Base64), and back.
QByteArray releaseSecretKeyText(const ReleaseSecretKey& key);
std::optional<ReleaseSecretKey> parseReleaseSecretKey(const QByteArray& text);

} // namespace kiwa::shell
