/*
 * Serves GET requests for "embedded:" URLs from an EmbeddedFiles table and passes every other
 * request to the normal network stack. createRequest first looks the path up as an exact key, and
 * only falls back to read()'s page rules when the path has no dot. The result goes into an
 * EmbeddedReply, which sets its headers or its error in the constructor and reports completion on
 * the next event-loop turn. The factory gives each manager a reference to the same EmbeddedFiles,
 * so that object must outlive every manager it creates.
 */
#include "embedded_scheme.h"

#include "embedded_files.h"

#include <QMimeDatabase>
#include <QNetworkReply>
#include <QTimer>

namespace kiwa::shell {

namespace {

// A finished-at-once reply over bytes already in memory.
class EmbeddedReply : public QNetworkReply {
public:
    // A missing body becomes an empty m_body plus ContentNotFoundError, so readData returns -1 at
    // once for a not-found reply.
    EmbeddedReply(const QNetworkRequest& request, std::optional<QByteArray> body, QObject* parent)
        : QNetworkReply(parent), m_body(body.value_or(QByteArray())) {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        // Unbuffered makes every read go straight to readData, so m_offset alone tracks what the
        // reader has consumed.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        if (body) {
            // The type is chosen from both the URL path and the content, so a path such as
            // "/fonts/x.woff" gets the database's font type name even if the extension alone were
            // ambiguous.
            const auto mime = QMimeDatabase().mimeTypeForFileNameAndData(request.url().path(), m_body);
            setHeader(QNetworkRequest::ContentTypeHeader, mime.name());
            setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        } else {
            setError(ContentNotFoundError, QStringLiteral("no embedded file for %1").arg(request.url().path()));
        }
        // Signals are delayed by a zero timer because the caller can only connect to the reply
        // after createRequest returns it; emitting them here would reach no receiver.
        QTimer::singleShot(0, this, [this, found = body.has_value()] {
            if (found) {
                Q_EMIT metaDataChanged();
                Q_EMIT readyRead();
            } else {
                Q_EMIT errorOccurred(error());
            }
            setFinished(true);
            Q_EMIT finished();
        });
    }

    void abort() override {}
    // Remaining unread bytes of m_body, plus whatever QIODevice itself still holds.
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // For example, with 10 body bytes, offset 8 and maxSize 4096, n is 2; the next call gets n
        // = 0 and returns -1 to signal the end of data.
        const qint64 n = qMin(maxSize, m_body.size() - m_offset);
        if (n <= 0) {
            // A return of 0 happens only when maxSize is 0 while bytes remain.
            return m_offset >= m_body.size() ? -1 : 0;
        }
        memcpy(data, m_body.constData() + m_offset, static_cast<size_t>(n));
        m_offset += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

} // namespace

EmbeddedNetworkAccessManager::EmbeddedNetworkAccessManager(const EmbeddedFiles& files, QObject* parent)
    : QNetworkAccessManager(parent), m_files(files) {}

QNetworkReply* EmbeddedNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                           QIODevice* outgoingData) {
    // Only GET on this scheme is served here; a POST to an embedded URL still goes to the base
    // class.
    if (request.url().scheme() == QLatin1String(kEmbeddedScheme) && op == GetOperation) {
        // Assets are exact keys; the page fallbacks apply only to pages.
        const QString path = request.url().path();
        auto body = m_files.readExact(path);
        // "/settings" has no dot, so it may fall back to "settings.html", "settings/index.html" or
        // "index.html"; a missing "/fonts/x.woff" becomes a not-found reply instead of the index
        // page.
        if (!body && !path.contains(QLatin1Char('.'))) {
            body = m_files.read(path);
        }
        return new EmbeddedReply(request, std::move(body), this);
    }
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

QNetworkAccessManager* EmbeddedNetworkAccessManagerFactory::create(QObject* parent) {
    return new EmbeddedNetworkAccessManager(m_files, parent);
}

} // namespace kiwa::shell
