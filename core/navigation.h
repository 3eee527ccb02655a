#pragma once

// The one way the interface is asked to go somewhere. A controller that leads to a screen is handed
// a Navigator and asks it with a request naming the route pattern and its parameters; it never knows
// who shows the screens (the frame's router does).
//
//   navigator.navigate({ROUTE_GROUP_CHAT, {{"conversationId", "c/1"}}})   → "/chat/group/c%2F1"
//   navigator.replace({ROUTE_HOME})                                        the screen on top becomes the home
//   request.href()   the pattern's "[name]" segments filled from `params`, each URI-encoded; the other
//                    parameters become the query, in name order: "/wallet?entry=space"
//
// The patterns are the named ROUTE_* constants of route_patterns.h.

#include "route_patterns.h"

#include <QString>
#include <QVariantMap>

namespace kiwa::core {

struct NavigationRequest {
    QString pathname;   // the route pattern ("/chat/group/[conversationId]")
    QVariantMap params; // its path and query parameters by name

    QString href() const;
    bool operator==(const NavigationRequest&) const = default;
};

class Navigator {
public:
    virtual ~Navigator() = default;

    // A tab: back to the home and switch; the route already on top: new parameters; else a push.
    virtual void navigate(const NavigationRequest& request) = 0;
    virtual void push(const NavigationRequest& request) = 0;
    virtual void replace(const NavigationRequest& request) = 0;
    // Returns whether there was a screen to go back to.
    virtual bool back() = 0;
    // The request becomes the whole stack.
    virtual void resetTo(const NavigationRequest& request) = 0;

    // The path on screen ("/chat/group/c1"), "" before anything is shown.
    virtual QString currentPathname() const = 0;
    // Whether the route has a screen yet: a way into one without is not offered.
    virtual bool hasScreen(const QString& pattern) const = 0;
};

} // namespace kiwa::core
