// A conversation list of 200 islands, each with its own composed octopuses (the partner and the agent
// as distinct costumes, the agent's private chat too), drawn offscreen by the Messages tab's own card
// and scrolled from the top to the end one screen step per frame. The pictures come from the embedded
// table, as in the application.
//   BM_ScrollCostumedIslandList/1 prints the frames' 50th/99th percentile (target: p99 at most 16 ms)
//                                 and the resident memory the list added (VmRSS after − before)

#include "bench_chat_support.h"
#include "costume_value.h"
#include "embedded_files.h"
#include "i18n.h"
#include "octopus_composer.h"
#include "qml_instances.h"
#include "theme_store.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

QString benchI18nDir();

using namespace kiwa;
using namespace Qt::StringLiterals;

namespace {

using kiwa::bench::vmRssMb;
using kiwa::bench::waitForFrame;

constexpr int ISLANDS = 200;

// 3 × ISLANDS different costumes, the same ones every run.
QStringList distinctCostumes() {
    QRandomGenerator generator(7);
    const costume::RandomSource random = [&generator] { return generator.generateDouble(); };
    QStringList out;
    QSet<QString> seen;
    while (out.size() < 3 * ISLANDS) {
        const QString value = costume::encodeCostume(costume::randomCostume(random));
        if (!seen.contains(value)) {
            seen.insert(value);
            out.append(value);
        }
    }
    return out;
}

// With `costumed` false every avatar is empty (letters and mascot fallbacks): the baseline.
QVariantList islands(bool costumed) {
    const QStringList costumes = costumed ? distinctCostumes() : QStringList(3 * ISLANDS, QString());
    QVariantList out;
    for (int i = 0; i < ISLANDS; ++i) {
        out.append(QVariantMap{{u"title"_s, u"Island %1"_s.arg(i + 1)},
                               {u"partnerAvatar"_s, costumes[3 * i]},
                               {u"agentAvatar"_s, costumes[3 * i + 1]},
                               {u"dmAvatar"_s, costumes[3 * i + 2]},
                               {u"preview"_s, u"see you at the tide pools"_s}});
    }
    return out;
}

const char* LIST_QML = R"(
import QtQuick
import Kiwa.Messaging
ListView {
    width: 420; height: 820
    model: islands
    reuseItems: true
    spacing: 10
    delegate: ConversationCard {
        required property var modelData
        required property int index
        width: 420
        accentIndex: index
        title: modelData.title
        partnerAvatar: modelData.partnerAvatar
        partnerInitial: "J"
        agentAvatar: modelData.agentAvatar
        preview: modelData.preview
        timeLabel: "09:41"
        unreadLabel: index % 4 === 0 ? "3" : ""
        hasDirectAi: true
        dmTitle: "Dezo"
        dmAvatar: modelData.dmAvatar
        dmPreview: "the tide turns at 10:40"
        dmTimeLabel: "09:30"
    }
}
)";

void BM_ScrollCostumedIslandList(benchmark::State& state) {
    const shell::EmbeddedFiles files(shell::builtInEmbeddedTable());
    components::OctopusComposer::shared().setLayerReader(
        [&files](const QString& key) { return files.readExact(key); });
    QString error;
    auto tables = components::loadTextTablesFromDirectory(benchI18nDir(), &error);
    auto translator =
        std::make_shared<components::Translator>(u"en-US"_s, tables.value_or(components::TextTables{}));
    components::I18n i18n(translator);
    components::ThemeStore theme(nullptr, [] { return false; });
    const bool costumed = state.range(0) != 0;
    const QVariantList model = islands(costumed);

    for (auto _ : state) {
        QQuickView view;
        view.engine()->addImportPath(u"qrc:/qt/qml"_s);
        components::provide(*view.engine(), &theme);
        components::provide(*view.engine(), &i18n);
        view.rootContext()->setContextProperty(u"islands"_s, model);
        view.resize(420, 820);
        view.show();
        waitForFrame(view);
        const double before = vmRssMb();

        QQmlComponent component(view.engine());
        component.setData(LIST_QML, QUrl(u"qrc:/bench/AvatarList.qml"_s));
        auto* list = qobject_cast<QQuickItem*>(component.create(view.rootContext()));
        if (!list) {
            state.SkipWithError(component.errorString().toUtf8().constData());
            return;
        }
        list->setParentItem(view.contentItem());
        waitForFrame(view);

        // One screen step down per frame until the last card is in view. The cards coming in ask for
        // their layers (decoded off the GUI thread); the figures appear in a later frame once ready.
        std::vector<double> frames;
        QElapsedTimer timer;
        for (int guard = 0; guard < 100'000; ++guard) {
            if (list->property("atYEnd").toBool())
                break;
            const double y = list->property("contentY").toDouble();
            timer.start();
            list->setProperty("contentY", y + 240.0);
            if (!waitForFrame(view))
                break;
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(frames.begin(), frames.end());
        auto pct = [&](double p) {
            return frames.empty()
                       ? 0.0
                       : frames[std::min(frames.size() - 1, std::size_t(p * double(frames.size())))];
        };
        const double added = vmRssMb() - before;
        std::printf("%s: scrolled %d islands (%d composed octopuses) in %zu steps: p50 %.2f ms, p99 %.2f ms, "
                    "max %.2f ms; VmRSS added %.1f MB\n",
                    costumed ? "costumed" : "baseline, no costumes", ISLANDS,
                    components::OctopusComposer::shared().compositions(), frames.size(), pct(0.5), pct(0.99),
                    frames.empty() ? 0.0 : frames.back(), added);
        state.counters["steps"] = double(frames.size());
        state.counters["p99_ms"] = pct(0.99);
        state.counters["p50_ms"] = pct(0.5);
        state.counters["rss_added_mb"] = added;
        delete list;
    }
}
// Arg 1: distinct costumes everywhere; arg 0: the same list without them, for comparison.
BENCHMARK(BM_ScrollCostumedIslandList)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return bench::runOffscreenBenchmarks(argc, argv);
}
