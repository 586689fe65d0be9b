// One tick of the ranking carousel against RESULTADOS tables of 10 000, 100 000 and 1 000 000
// rows, on the private server (scripts/bench.sh starts it). A tick moves the category cursor,
// reruns the grouping ranking query and looks up to eleven vehicles, as the display does every
// five seconds while idle.
#include "TestDatabase.h"
#include "board/TfrmPrincipal.h"
#include "data/TDM.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace korva;

namespace {

constexpr int kEvent = 990, kCategories = 15, kVehicles = 2000;

bool prepare(int rows) {
    static int prepared = -1;
    if (prepared == rows)
        return true;
    test::Admin admin;
    if (!admin.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(admin.error()));
        return false;
    }
    QStringList sql{
        "DELETE FROM RESULTADOS",
        "DELETE FROM categoria WHERE CODIGO >= 9900",
        "DELETE FROM VEICULO WHERE CODIGO >= 50000",
        "DELETE FROM evento WHERE codigo = 990",
        "DELETE FROM campeonato WHERE codigo = 990",
        "INSERT INTO campeonato VALUES (990, 'Copa Benchmark')",
        "INSERT INTO evento VALUES (990, 990, 201, 'Etapa', '2026-12-01', 'Pista')",
        "UPDATE ORGANIZADOR SET COD_EVENTO_ABERTO = 990",
        QStringLiteral(
            "INSERT INTO categoria (CODIGO, CATEGORIA, COD_CAMPEONATO, LISTA, MATA_MATA, "
            "SHARKTANK) SELECT 9900 + seq, CONCAT('Categoria ', LPAD(seq, 2, '0')), "
            "990, 'N', 'N', 'N' FROM seq_0_to_%1")
            .arg(kCategories - 1),
        QStringLiteral("INSERT INTO VEICULO (CODIGO, PLACA, PILOTO, DT_HR_CAD) SELECT 50000 + seq, "
                       "seq, CONCAT('Piloto Número ', seq), NOW() FROM seq_0_to_%1")
            .arg(kVehicles - 1),
        // Most runs valid; training heats, red lights and other events mixed in.
        QStringLiteral(
            "INSERT INTO RESULTADOS (COD_EVENTO, COD_CATEGORIA, COD_VEICULO, BATERIA, tfinal, "
            "status) SELECT IF(seq %% 5 = 0, 1, %1), 9900 + seq %% %2, 50000 + seq %% %3, "
            "IF(seq %% 10 = 0, 'T', CAST(1 + seq %% 3 AS CHAR)), 6 + (seq * 7919 %% 6000) / "
            "1000, IF(seq %% 13 = 0, 'Queimou', 'Valido') FROM seq_1_to_%4")
            .arg(kEvent)
            .arg(kCategories)
            .arg(kVehicles)
            .arg(rows)
            .replace(QStringLiteral("%%"), QStringLiteral("%")),
        "ANALYZE TABLE RESULTADOS",
    };
    for (const QString& s : sql) {
        if (!admin.exec(s)) {
            std::fprintf(stderr, "%s\n", qPrintable(admin.lastError()));
            return false;
        }
    }
    prepared = rows;
    return true;
}

void carouselTick(benchmark::State& state) {
    const int rows = int(state.range(0));
    if (!prepare(rows)) {
        state.SkipWithError("the benchmark database is not reachable");
        return;
    }
    Settings settings = test::dbSettings();
    TDM dm(settings);
    TfrmPrincipal w(dm, settings);
    w.installExceptionSink();
    w.TimerErro.stop();
    w.tmrIntervalo.stop();
    dm.AbreDadosEvento();
    w.tmrIntervaloTimer();
    for (auto _ : state) {
        w.tmrResultTimer();
        benchmark::DoNotOptimize(w.board.lblClassTempo01->text());
    }
    w.tmrResult.stop();
    state.counters["rows"] = rows;
    if (w.mLog.count() > 1)
        state.SkipWithError(qPrintable(w.mLog.lines().last()));
}

} // namespace

BENCHMARK(carouselTick)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
