#pragma once

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>

namespace kiwa::shell {

class EmbeddedFiles;

// The URL scheme QML uses for embedded files: "embedded:/fonts/dm-mono-latin-400-normal.woff".
inline constexpr char kEmbeddedScheme[] = "embedded";

// Serves "embedded:" URLs from the table; every other URL goes to the network as usual.
class EmbeddedNetworkAccessManager : public QNetworkAccessManager {
    Q_OBJECT
public:
    EmbeddedNetworkAccessManager(const EmbeddedFiles& files, QObject* parent);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    const EmbeddedFiles& m_files;
};

class EmbeddedNetworkAccessManagerFactory : public QQmlNetworkAccessManagerFactory {
public:
    explicit EmbeddedNetworkAccessManagerFactory(const EmbeddedFiles& files) : m_files(files) {}
    QNetworkAccessManager* create(QObject* parent) override;

private:
    const EmbeddedFiles& m_files;
};

} // namespace kiwa::shell
