// The templates store and the exclusion lists at sizes a long-running
// installation reaches: reading a store, a window's write-back, and loading
// the numbers in force.

#include "app/DataFolder.h"
#include "messages/RecipientList.h"
#include "messages/TemplateStore.h"
#include "records/ExclusionLists.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmo;

namespace {

QStringList Templates(int count)
{
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts << QStringLiteral("Dear customer %1, your appointment is confirmed.\nReply STOP to opt out. Привет 😀")
                     .arg(i);
    return texts;
}

void LoadTemplateStore(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Templates.kavri"));
    storage::CStoreLocks locks;
    QString error;
    if (!messages::RewriteTemplates(locks, path, Templates(int(state.range(0))), &error))
        state.SkipWithError(error.toUtf8().constData());
    for (auto _ : state) {
        const messages::TemplateLoad load = messages::LoadTemplates(locks, path);
        benchmark::DoNotOptimize(load.templates.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LoadTemplateStore)->Arg(100000)->Unit(benchmark::kMillisecond);

// What "Close" costs after an edit: read the store again, keep others' new
// texts, write the whole list in one step (with its fsync).
void WriteBackTemplates(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Templates.kavri"));
    storage::CStoreLocks locks;
    const QStringList list = Templates(int(state.range(0)));
    const QSet<QString> seen(list.cbegin(), list.cend());
    QString error;
    messages::RewriteTemplates(locks, path, list, &error);
    for (auto _ : state) {
        if (!messages::RewriteTemplatesKeepingOthers(locks, path, list, seen, &error))
            state.SkipWithError(error.toUtf8().constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(WriteBackTemplates)->Arg(100000)->Unit(benchmark::kMillisecond);

// "Use Exclusion Rules" switched on with a million numbers in force in ten lists.
void LoadNumbersInForce(benchmark::State &state)
{
    QTemporaryDir dir;
    settings::CAppPaths paths;
    paths.applicationFolder = paths.programFolder = dir.path();
    paths.dataFolder = dir.path() + QStringLiteral("/VELMO_DATA");
    app::PrepareDataFolder(paths);
    storage::CStoreLocks locks;
    records::CExclusionStore store(paths, locks);
    QStringList names;
    QString error;
    const int perList = int(state.range(0)) / 10;
    for (int list = 0; list < 10; ++list) {
        QStringList numbers;
        numbers.reserve(perList);
        for (int i = 0; i < perList; ++i)
            numbers << QStringLiteral("+4477%1").arg(list * perList + i, 8, 10, QLatin1Char('0'));
        names << QStringLiteral("List %1").arg(list);
        store.SaveNewList(names.last(), numbers, &error);
    }
    store.WriteInForce(names, &error);
    for (auto _ : state) {
        QStringList numbers;
        if (!messages::CRecipientList::LoadExclusionNumbers(paths, numbers, error))
            state.SkipWithError(error.toUtf8().constData());
        benchmark::DoNotOptimize(numbers.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LoadNumbersInForce)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
