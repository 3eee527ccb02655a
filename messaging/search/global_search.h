#pragma once

// The search across every chat (Ctrl+K): answered by the local index alone, at every keystroke, so it
// is instant and works offline. Rows carry the chat's name; opening one records the jump and shows
// that chat at the message.

#include "messaging/search/search_result_model.h"

#include <QObject>

namespace kiwa::messaging {

class SearchEnvironment;

inline constexpr int GLOBAL_SEARCH_LIMIT = 50;

class GlobalSearch : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY keywordChanged)
    Q_PROPERTY(kiwa::messaging::SearchResultModel* results READ results CONSTANT)
    Q_PROPERTY(bool searched READ searched NOTIFY keywordChanged)
public:
    explicit GlobalSearch(SearchEnvironment& env, QObject* parent = nullptr);

    QString keyword() const { return m_keyword; }
    void setKeyword(const QString& keyword);
    SearchResultModel* results() { return &m_model; }
    // A non-blank keyword was searched (the view tells "nothing found" from "type something").
    bool searched() const { return !m_keyword.trimmed().isEmpty(); }

    Q_INVOKABLE void openResult(int row);
    // The box closed: the next opening starts empty.
    Q_INVOKABLE void reset() { setKeyword(QString()); }

Q_SIGNALS:
    void keywordChanged();
    void opened();

private:
    SearchEnvironment& m_env;
    QString m_keyword;
    SearchResultModel m_model;
};

} // namespace kiwa::messaging
