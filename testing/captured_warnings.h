#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <utility>

namespace kiwa::testing {

// Collects the Qt messages that mention one word while it lives (the earlier handler still sees
// them), e.g. the StackView's complaints ("cannot clear while already in the process of completing a
// replace"): each one is an operation the stack refused, after which it no longer shows the router.
// One at a time per process: the handler is global.
class CapturedWarnings {
public:
    explicit CapturedWarnings(QString word) {
        filter() = std::move(word);
        messages().clear();
        previous() = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (text.contains(filter()))
                    messages().append(text);
                if (previous())
                    previous()(type, context, text);
            });
    }
    ~CapturedWarnings() { qInstallMessageHandler(previous()); }
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;

    static QStringList& messages() {
        static QStringList list;
        return list;
    }

private:
    static QString& filter() {
        static QString word;
        return word;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

} // namespace kiwa::testing
