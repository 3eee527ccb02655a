#pragma once

// The "mine" tab of the sticker page: the user's custom stickers (the stored list at once, then the
// service's), adding one from a picked, pasted or dropped picture (prepare → upload session → PUT →
// complete), deleting one, and copying someone else's sticker from a message. The stored list only
// changes when the service said yes. Work started for one user is dropped when its answer comes after
// the environment or the user changed.
//
//   CustomMemes.show()                    // the tab is shown
//   CustomMemes.addFiles([fileUrl])       // the add cell's file dialog, or a drop
//   CustomMemes.clone(memeId)             // the row menu's "Add sticker"

#include "core/records.h"
#include "core/result.h"
#include "core/text_lookup.h"
#include "messaging/stickers/custom_meme_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <functional>

class QMimeData;

namespace kiwa::core {
class HttpClient;
class ImApi;
class KvStore;
} // namespace kiwa::core

namespace kiwa::messaging {

struct CustomMemeStoreDeps {
    core::KvStore* storage = nullptr;
    core::ImApi* api = nullptr;
    core::HttpClient* http = nullptr; // for the signed PUT of the sticker's bytes
    std::function<QString()> environment;
    std::function<QString()> userNo;
    core::TextLookup texts;
    QString workFolder; // where prepared files live until they are uploaded
};

class CustomMemeStore : public QObject {
    Q_OBJECT
    // [{id, url, image, source, cacheKey, animated}], newest first
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(bool adding READ adding NOTIFY busyChanged)
public:
    explicit CustomMemeStore(CustomMemeStoreDeps deps, QObject* parent = nullptr);

    QVariantList items() const;
    const CustomMemeList& list() const { return m_list; }
    bool adding() const { return m_adding; }

    // Shows the stored list of the current user, then the service's.
    Q_INVOKABLE void show();
    QCoro::Task<void> reload();
    // The add cell: a file dialog for one picture.
    Q_INVOKABLE void pickFile();
    // One picture (the first usable url); another addition running refuses it.
    Q_INVOKABLE void addFiles(const QList<QUrl>& urls);
    QCoro::Task<bool> addFile(QString fileUri, QString mimeType = {});
    // The clipboard's picture (an image or an image file); false when it holds none.
    Q_INVOKABLE bool paste();
    bool pasteMimeData(const QMimeData* mime);
    Q_INVOKABLE void remove(qint64 memeId);
    QCoro::Task<bool> removeMeme(qint64 memeId);
    Q_INVOKABLE void clone(qint64 memeId);
    QCoro::Task<bool> cloneMeme(qint64 memeId);
    // The environment or the user changed: the list of the new one shows, pending work is dropped.
    void userChanged();

Q_SIGNALS:
    void itemsChanged();
    void busyChanged();
    // A toast, already localised.
    void notice(const QString& text);

private:
    struct Owner {
        QString environment, userNo;
        quint64 generation = 0;
        bool operator==(const Owner&) const = default;
    };
    Owner owner() const;
    bool stillFor(const Owner& owner) const { return owner == this->owner(); }
    QString t(const QString& key) const;
    void setList(CustomMemeList list);
    void failAdd(const QString& stage, const core::Error& error);
    void setAdding(bool adding);

    CustomMemeStoreDeps m_deps;
    CustomMemeList m_list;
    quint64 m_generation = 0;
    bool m_adding = false;
};

core::CustomMemeCatalogItem customMemeFromCatalogItem(const core::MemeCatalogItem& item);

} // namespace kiwa::messaging
