#pragma once

// The island archive ("/archive/[spaceNo]"): what is left of an island whose friendship was deleted
// with "keep", read-only. Three modes: browse (the newest page, older pages added above on reaching
// the top), search (results of one search), and anchor (the messages around a found one, no paging,
// until "Back to latest"). Each load takes a generation number; an answer for an older one is dropped.

#include "core/records.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>

namespace kiwa::messaging::manage {

class ManageContext;

// The archived messages, oldest first, as rows of archiveRow() (manage_rules.h).
class ArchiveMessageModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        SeqRole = Qt::UserRole + 1,
        KindRole,
        TextRole,
        ImageUrlRole,
        ImageWidthRole,
        ImageHeightRole,
        TimeRole,
        DateLineRole
    };

    explicit ArchiveMessageModel(QString unsupportedText, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_messages.size()); }

    void replace(QList<core::ImMessage> oldestFirst);
    // Older messages, oldest first, above the ones shown.
    void prepend(QList<core::ImMessage> oldestFirst);
    const QList<core::ImMessage>& messages() const { return m_messages; }
    QVariantMap rowAt(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QString m_unsupported;
    QList<core::ImMessage> m_messages;
};

class ArchiveSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString spaceNo READ spaceNo CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(Mode mode READ mode NOTIFY changed)
    Q_PROPERTY(kiwa::messaging::manage::ArchiveMessageModel* messages READ messages CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
    // {seq, preview, when} per result, newest first.
    Q_PROPERTY(QVariantList searchResults READ searchResults NOTIFY changed)
    Q_PROPERTY(bool searched READ searched NOTIFY changed)
    Q_PROPERTY(bool removing READ removing NOTIFY changed)
public:
    enum class Mode { Browse, Search, Anchor };
    Q_ENUM(Mode)

    ArchiveSession(ManageContext& context, QString spaceNo, QObject* parent = nullptr);

    QString spaceNo() const { return m_spaceNo; }
    QString title() const;
    Mode mode() const { return m_mode; }
    ArchiveMessageModel* messages() { return &m_model; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool hasMore() const { return m_hasMore; }
    QString searchText() const { return m_searchText; }
    QVariantList searchResults() const { return m_results; }
    bool searched() const { return m_searched; }
    bool removing() const { return m_removing; }

    // The newest page (first load, retry, "Back to latest").
    Q_INVOKABLE void reload();
    // The page before the oldest shown, in browse mode only.
    Q_INVOKABLE void loadOlder();
    Q_INVOKABLE void startSearch();
    Q_INVOKABLE void closeSearch();
    Q_INVOKABLE void search(const QString& text);
    // The messages around a result, shown alone.
    Q_INVOKABLE void openResult(double seq);
    Q_INVOKABLE void backToLatest() { reload(); }
    Q_INVOKABLE void remove();

Q_SIGNALS:
    void changed();
    void titleChanged();
    // Older messages were added above (the view keeps its place).
    void olderLoaded(int added);
    // The view shows the newest (after a reload) or the found message.
    void positionAt(int row);

private:
    static QCoro::Task<void> runPage(QPointer<ArchiveSession> self, quint64 generation,
                                     std::optional<double> before);
    static QCoro::Task<void> runSearch(QPointer<ArchiveSession> self, quint64 generation, QString keyword);
    static QCoro::Task<void> runAround(QPointer<ArchiveSession> self, quint64 generation, double seq);
    static QCoro::Task<void> runRemove(QPointer<ArchiveSession> self);
    QVariantMap resultRow(const core::ImMessage& message) const;

    ManageContext& m_context;
    QString m_spaceNo;
    ArchiveMessageModel m_model;
    Mode m_mode = Mode::Browse;
    bool m_loading = false;
    bool m_loadingOlder = false;
    bool m_failed = false;
    bool m_hasMore = false;
    std::optional<double> m_cursor;
    QString m_searchText;
    QVariantList m_results;
    bool m_searched = false;
    bool m_removing = false;
    quint64 m_generation = 0;
    quint64 m_searchGeneration = 0;
};

} // namespace kiwa::messaging::manage
