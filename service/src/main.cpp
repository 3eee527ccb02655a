// kiwa-service: a local implementation of the Kiwa service contract (HTTP API under /api/, WebSocket
// /ws, object-storage form upload, a scripted octopus agent) on SQLite. Binds 127.0.0.1 by default.

#include "seed.h"
#include "service_app.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace kiwa::service;
using namespace Qt::StringLiterals;

namespace {
// Ends the event loop with code 0, so app.exec() at the end of main returns and the process exits
// through its normal path.
void onSignal(int) { QCoreApplication::exit(0); }

// Every connection holds a descriptor, and the database, the WebSocket hand-over and Qt need some too.
// Raises the soft descriptor limit as far as the cap needs, or lowers the cap to what the limit allows.
int fitToDescriptorLimit(int maxConnections) {
    // One descriptor per connection plus this reserve for the database, the WebSocket hand-over
    // and Qt.
    constexpr rlim_t kReserve = 64;
    rlimit limit{};
    // If the limit cannot be read or is unlimited, the requested cap is kept unchanged.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return maxConnections;
    // With the default cap of 1000 this asks for 1064 descriptors.
    const rlim_t wanted = rlim_t(maxConnections) + kReserve;
    if (limit.rlim_cur < wanted) {
        // The soft limit is raised to the wanted count but never past a finite hard limit: a hard
        // limit of 4096 gives 1064, and a hard limit of 512 gives 512. The result of setrlimit is
        // not checked; the limit is read again afterwards to see what actually took effect.
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    // The new soft limit covers the cap plus the reserve, so the cap stands.
    if (limit.rlim_cur >= wanted)
        return maxConnections;
    // Otherwise the cap shrinks to what the limit allows. A soft limit of 256 keeps the 64 reserve
    // and gives 192. A limit of 100 is no more than twice the reserve, so it is halved to 50. The
    // result is never below 1.
    return int(
        std::max<rlim_t>(1, limit.rlim_cur > 2 * kReserve ? limit.rlim_cur - kReserve : limit.rlim_cur / 2));
}
}  // namespace

// Each bad option value prints one line to stderr and returns 2. A failed start returns 1.
// Otherwise the process runs the event loop until SIGINT or SIGTERM.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"kiwa-service"_s);
    QCoreApplication::setApplicationVersion(u"0.3.23"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Local implementation of the Kiwa service wire contract."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(u"port"_s, u"TCP port (0: an ephemeral one). Default 8787."_s, u"N"_s, u"8787"_s);
    const QCommandLineOption host(u"host"_s, u"Address to bind. Default 127.0.0.1."_s, u"ADDRESS"_s, u"127.0.0.1"_s);
    const QCommandLineOption db(u"db"_s, u"SQLite file, or :memory:. Default kiwa-service.db."_s, u"FILE"_s, u"kiwa-service.db"_s);
    const QCommandLineOption seed(u"seed"_s, u"demo or empty. Default empty."_s, u"KIND"_s, u"empty"_s);
    // A plain flag with no value; only its presence is read.
    const QCommandLineOption hooks(u"test-hooks"_s, u"Enable the /__test/ hooks (loopback peers only)."_s);
    const QCommandLineOption agentThink(u"agent-think-ms"_s, u"Agent time before it starts to reply. Default 1500."_s, u"MS"_s, u"1500"_s);
    const QCommandLineOption agentDelay(u"agent-delay-ms"_s, u"Agent reply delay. Default 1200."_s, u"MS"_s, u"1200"_s);
    const QCommandLineOption accessTtl(u"access-ttl-s"_s, u"Access token lifetime. Default 900."_s, u"S"_s, u"900"_s);
    const QCommandLineOption heartbeat(u"heartbeat-ms"_s, u"heartbeatIntervalMs sent in ready. Default 25000."_s, u"MS"_s, u"25000"_s);
    const QCommandLineOption resend(u"ws-resend-ms"_s, u"Re-send an unacknowledged push after. Default 5000."_s, u"MS"_s, u"5000"_s);
    const QCommandLineOption blocked(u"blocked-word"_s, u"A word that moderation blocks (repeatable). Default kiwa-blocked-word."_s, u"WORD"_s);
    const QCommandLineOption friendRelationV2(
        u"friend-relation-v2"_s, u"Turn the friendRelationV2 launch setting on (clients list archived islands)."_s);
    const QCommandLineOption maxConnections(
        u"max-connections"_s,
        u"Open HTTP connections and WebSockets at most; more wait to be accepted. "
        u"Default 1000 (less when the descriptor limit is lower)."_s,
        u"N"_s, u"1000"_s);
    const QCommandLineOption idleTimeout(u"idle-timeout-ms"_s,
                                         u"Close a kept-alive connection idle this long. Default 120000."_s,
                                         u"MS"_s, u"120000"_s);
    const QCommandLineOption requestTimeout(
        u"request-timeout-ms"_s,
        u"A request must arrive in full this long after its first byte. Default 60000."_s, u"MS"_s,
        u"60000"_s);
    const QCommandLineOption friendSearches(u"friend-searches-per-minute"_s,
                                            u"Friend searches a user may make per minute. Default 20."_s,
                                            u"N"_s, u"20"_s);
    const QCommandLineOption friendRequests(u"friend-requests-per-minute"_s,
                                            u"Friend requests a user may send per minute. Default 10."_s,
                                            u"N"_s, u"10"_s);
    const QCommandLineOption shareBase(
        u"share-base"_s, u"Public address invite links start with. Default https://kiwa.norvale.com."_s,
        u"URL"_s, u"https://kiwa.norvale.com"_s);
    const QCommandLineOption feedbackAutoReply(
        u"feedback-auto-reply"_s, u"Support answers each feedback message this many ms after it (demos)."_s,
        u"MS"_s);
    const QCommandLineOption nbtiProcess(
        u"nbti-process-ms"_s, u"How long a relationship reading takes on the service's clock. Default 4000."_s,
        u"MS"_s, u"4000"_s);
    // Each option must be registered before process(). That call rejects unknown options and
    // handles --help and --version itself.
    for (const auto& o : {nbtiProcess, port, host, db, seed, hooks, agentThink, agentDelay, accessTtl, heartbeat, resend,
                          blocked, friendRelationV2, maxConnections, idleTimeout, requestTimeout,
                          friendSearches, friendRequests, shareBase, feedbackAutoReply})
        parser.addOption(o);
    parser.process(app);

    ServiceConfig config;
    bool ok = false;
    // Checking against 65535 before the quint16 cast keeps a value from wrapping: 70000 would
    // otherwise bind port 4464.
    const uint p = parser.value(port).toUInt(&ok);
    if (!ok || p > 65535) {
        std::fprintf(stderr, "kiwa-service: --port must be 0..65535\n");
        return 2;
    }
    config.port = quint16(p);
    // setAddress takes only a literal IPv4 or IPv6 address, so a host name is rejected here.
    if (!config.host.setAddress(parser.value(host))) {
        std::fprintf(stderr, "kiwa-service: --host must be an IP address\n");
        return 2;
    }
    config.dbPath = parser.value(db);
    config.seed = parser.value(seed);
    if (config.seed != u"demo"_s && config.seed != u"empty"_s) {
        std::fprintf(stderr, "kiwa-service: --seed must be demo or empty\n");
        return 2;
    }
    config.testHooks = parser.isSet(hooks);
    // These are read without a success check, so a value that is not a number becomes 0.
    config.agentThinkMs = parser.value(agentThink).toInt();
    config.agentDelayMs = parser.value(agentDelay).toInt();
    // Lower bounds are applied after parsing: an unparsable or zero value becomes 1 second of
    // token lifetime, 1000 ms of heartbeat and 100 ms of resend delay.
    config.accessTtlS = std::max(1, parser.value(accessTtl).toInt());
    config.realtime.heartbeatIntervalMs = std::max(1000, parser.value(heartbeat).toInt());
    config.realtime.resendAfterMs = std::max(100, parser.value(resend).toInt());
    // The option can be repeated. The configured list is replaced only when the option is given at
    // least once.
    if (parser.isSet(blocked)) config.blockedWords = parser.values(blocked);
    config.friendRelationV2 = parser.isSet(friendRelationV2);
    // The lambda reuses the outer ok flag and names the option by its first name in the error
    // text.
    const auto positive = [&](const QCommandLineOption& option, int* out) {
        const int v = parser.value(option).toInt(&ok);
        if (!ok || v <= 0) {
            std::fprintf(stderr, "kiwa-service: --%s must be a positive number\n",
                         qPrintable(option.names().first()));
            return false;
        }
        *out = v;
        return true;
    };
    // The || chain stops at the first invalid option, so only one error is printed before exiting
    // with 2.
    if (!positive(maxConnections, &config.limits.maxConnections) ||
        !positive(idleTimeout, &config.limits.idleTimeoutMs) ||
        !positive(requestTimeout, &config.limits.requestTimeoutMs) ||
        !positive(friendSearches, &config.friendSearchesPerMinute) ||
        !positive(friendRequests, &config.friendRequestsPerMinute))
        return 2;
    // The strict parse must give a valid URL with a host, no query, and an http or https scheme.
    const QUrl shareBaseUrl(parser.value(shareBase), QUrl::StrictMode);
    if (!shareBaseUrl.isValid() || shareBaseUrl.host().isEmpty() || shareBaseUrl.hasQuery() ||
        (shareBaseUrl.scheme() != u"https"_s && shareBaseUrl.scheme() != u"http"_s)) {
        std::fprintf(stderr, "kiwa-service: --share-base must be an http or https address without a query\n");
        return 2;
    }
    // The text is stored as the user typed it, not in the parsed URL's form.
    config.shareBase = parser.value(shareBase);
    // This option has no default, so the config keeps its own value unless the option is given; 0
    // is accepted.
    if (parser.isSet(feedbackAutoReply)) {
        config.feedbackAutoReplyMs = parser.value(feedbackAutoReply).toInt(&ok);
        if (!ok || config.feedbackAutoReplyMs < 0) {
            std::fprintf(stderr, "kiwa-service: --feedback-auto-reply must be a number of milliseconds\n");
            return 2;
        }
    }
    config.nbtiProcessMs = parser.value(nbtiProcess).toInt(&ok);
    if (!ok || config.nbtiProcessMs < 0) {
        std::fprintf(stderr, "kiwa-service: --nbti-process-ms must be a number of milliseconds\n");
        return 2;
    }
    // Fitting to the descriptor limit happens only for the default cap. An explicit
    // --max-connections is used as given even if the limit is lower.
    if (!parser.isSet(maxConnections))
        config.limits.maxConnections = fitToDescriptorLimit(config.limits.maxConnections);

    ServiceApp service(config);
    QString error;
    // A start failure returns 1, which keeps it apart from the exit code 2 used for option errors.
    if (!service.start(&error)) {
        std::fprintf(stderr, "kiwa-service: %s\n", qPrintable(error));
        return 1;
    }
    // These warnings are printed only after a successful start and go to stderr, apart from the
    // listening lines.
    if (!config.host.isLoopback())
        std::fprintf(stderr, "kiwa-service: warning: listening on %s, reachable beyond this machine\n",
                     qPrintable(config.host.toString()));
    if (config.testHooks && !config.host.isLoopback())
        std::fprintf(stderr, "kiwa-service: warning: test hooks answer loopback peers only\n");
    std::printf("kiwa-service listening on %s\n", qPrintable(service.url()));
    std::printf("kiwa-service websocket at %s/ws\n", qPrintable(QString(service.url()).replace(u"http://"_s, u"ws://"_s)));
    if (config.seed == u"demo"_s)
        std::printf("kiwa-service demo sign-in: phone +%s %s with code %s (partners: 13800138001..13800138004, same code)\n",
                    kDemoAreaCode, kDemoPhone, qPrintable(config.demoOtp));
    if (config.testHooks) std::printf("kiwa-service test hooks enabled under /__test/\n");
    // stdout is fully buffered when it is not a terminal. Flushing lets a process reading the pipe
    // see the listening lines before the event loop takes over.
    std::fflush(stdout);

    // The handlers are installed only after a successful start, so an earlier signal gets the
    // default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Returns the code passed to exit(), which is 0 when onSignal stops the loop.
    return app.exec();
}
