#pragma once

// Search as QML types of Kiwa.Messaging: the SearchEnvironment singleton, the chat search it makes for
// each search screen (its states read by name: ChatSearch.Idle, ChatSearch.Ready, ...) and the rows.

#include "messaging/search/chat_search.h"
#include "messaging/search/global_search.h"
#include "messaging/search/search_environment.h"
#include "messaging/search/search_result_model.h"
#include "qml_instances.h"

#include <QtQml/qqml.h>

struct SearchEnvironmentSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::SearchEnvironment)
    QML_NAMED_ELEMENT(SearchEnvironment)
    QML_SINGLETON
public:
    static kiwa::messaging::SearchEnvironment* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::SearchEnvironment>(engine);
    }
};

struct ChatSearchForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ChatSearch)
    QML_NAMED_ELEMENT(ChatSearch)
    QML_UNCREATABLE("made by SearchEnvironment.createChatSearch")
};

struct GlobalSearchForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::GlobalSearch)
    QML_NAMED_ELEMENT(GlobalSearch)
    QML_UNCREATABLE("held by SearchEnvironment.global")
};

struct SearchResultModelForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::SearchResultModel)
    QML_ANONYMOUS
};
