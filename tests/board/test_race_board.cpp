/*
 * Tests the board's text handling without a database: the name-shortening helpers, the pilot card,
 * and the splitting of a controller batch into messages. It also covers how S_ClienteRead turns
 * each message into lamps, labels, cover panels, timers and log lines. Most behaviour is written
 * as rows of messages_data; each row's steps go to a fresh Fixture, and its expectation strings go
 * through Fixture::check, so all failures of a row are reported together. The later tests cover
 * the camera swap for every lamp key, a read arriving inside another read, and the logging of a
 * very large batch.
 */
#include "TestSettings.h"
#include "board/NameFunctions.h"
#include "board/PilotCard.h"
#include "board/TfrmPrincipal.h"
#include "core/Settings.h"
#include "data/TDM.h"
#include "link/SeparaTexto.h"

#include <QTemporaryDir>
#include <QTest>

using namespace korva;

namespace {

// A window as start-up leaves it: exception sink installed, board reset with no pilot data.
struct Fixture {
    // Declared first, so it outlives the window that uses the folder inside it.
    QTemporaryDir photos;
    Settings settings = test::loopbackSettings();
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmPrincipal> w;

    Fixture() {
        // The photo folder is set before the data module and window are built from these settings.
        settings.photoFolder = photos.filePath(QStringLiteral("fotopilotos"));
        dm = std::make_unique<TDM>(settings);
        w = std::make_unique<TfrmPrincipal>(*dm, settings);
        w->installExceptionSink();
        // Clears the board as start-up does, before any test step runs.
        w->limpadados();
    }

    // A step is a batch of controller text, or "!tick" / "!clear" for the camera check box,
    // "!ranking" to put the ranking view up, or "!laid" / "!lifted" for both cover panels.
    void run(const QStringList& steps) {
        // Steps run in list order; the '!' steps act on widgets directly and send nothing to
        // S_ClienteRead.
        for (const QString& step : steps) {
            if (step == QLatin1String("!laid") || step == QLatin1String("!lifted")) {
                // Both panels are set together, so the cover rows always start from matching
                // panels.
                w->board.pnlEscondeA->setVisible(step == QLatin1String("!laid"));
                w->board.pnlEscondeB->setVisible(step == QLatin1String("!laid"));
            } else if (step == QLatin1String("!tick")) {
                w->board.ckCameraPos->setChecked(true);
            } else if (step == QLatin1String("!clear")) {
                w->board.ckCameraPos->setChecked(false);
            } else if (step == QLatin1String("!ranking")) {
                w->board.pnlTempos->hide();
                w->board.pnlClass->show();
                // Starts tmrResult as the ranking view would, so a later batch can be seen to stop
                // it.
                w->tmrResult.start();
            } else {
                // Controller text is converted to Latin-1 bytes, so a row can write accented
                // letters as QString text.
                w->S_ClienteRead(step.toLatin1());
            }
        }
    }

    // Maps a field name to a pointer into the lane state, so values are read at the time lane() is
    // called. An unknown name returns '<unknown field>', which then fails the comparison with the
    // name shown in the message.
    QByteArray lane(const QString& field) const {
        const LaneState& s = w->laneState;
        const QHash<QString, const QByteArray*> fields{
            {"numPilotoA", &s.numPilotoA},   {"numPilotoB", &s.numPilotoB},
            {"nomePilotoA", &s.nomePilotoA}, {"nomePilotoB", &s.nomePilotoB},
            {"reacaoA", &s.reacaoA},         {"reacaoB", &s.reacaoB},
            {"carroA", &s.carroA},           {"carroB", &s.carroB}};
        return fields.contains(field) ? *fields.value(field) : QByteArray("<unknown field>");
    }

    // Checks one expectation: "+name" shown, "-name" hidden, "name=text" a caption,
    // "lane:field=bytes", "memo=N" lines of Memo1 after its name, "mlog=text" its last line,
    // "timer:name=on|off".
    QString check(const QString& e) const {
        // '+' and '-' forms are handled first; any other expectation is split at its first '='
        // into a name and the expected text.
        if (e.startsWith(QLatin1Char('+')) || e.startsWith(QLatin1Char('-'))) {
            auto* widget = w->findChild<QWidget*>(e.mid(1));
            if (!widget)
                return QStringLiteral("no element ") + e.mid(1);
            const bool shown = e.startsWith(QLatin1Char('+'));
            // A failure is reported when the visibility is the opposite of what the sign asks for.
            return widget->isHidden() == shown ? e + QStringLiteral(" failed") : QString();
        }
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        const QString what = e.left(eq), expected = e.mid(eq + 1);
        QString actual;
        // Every form reads its actual value as text, so all checks are string comparisons; a label
        // is looked up last, by its object name.
        if (what.startsWith(QLatin1String("lane:")))
            actual = QString::fromLatin1(lane(what.mid(5)));
        else if (what == QLatin1String("memo"))
            actual = QString::number(w->Memo1.count() - 1);
        else if (what == QLatin1String("mlog"))
            actual = w->mLog.lines().last();
        else if (what.startsWith(QLatin1String("timer:")))
            actual = w->findChild<Timer*>(what.mid(6))->enabled() ? "on" : "off";
        else if (auto* label = w->findChild<BoardLabel*>(what))
            actual = label->text();
        else
            return QStringLiteral("no element ") + what;
        // An empty string means the expectation held; messages() collects the non-empty ones.
        return actual == expected
                   ? QString()
                   : QStringLiteral("%1: expected '%2', got '%3'").arg(what, expected, actual);
    }
};

} // namespace

class TestRace : public QObject {
    Q_OBJECT

private slots:
    // Words are split on spaces only: a tab keeps its neighbours in one word, and a double space
    // leaves an empty word in the middle. The first word comes back stripped of the control bytes
    // around it, while the last word is returned as it stands. shortName joins the two with one
    // space, or gives a single copy when they are equal.
    void namesShorten_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<QByteArray>("shortName");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("one word") << QByteArray("AAA") << QByteArray("AAA") << QByteArray("AAA")
                                  << QByteArray("AAA");
        QTest::newRow("three words") << QByteArray("AAA BBB CCC") << QByteArray("AAA")
                                     << QByteArray("CCC") << QByteArray("AAA CCC");
        QTest::newRow("two blanks") << QByteArray("AAA  BBB") << QByteArray("AAA")
                                    << QByteArray("BBB") << QByteArray("AAA BBB");
        QTest::newRow("leading blank")
            << QByteArray(" AAA") << QByteArray() << QByteArray("AAA") << QByteArray(" AAA");
        QTest::newRow("trailing blank")
            << QByteArray("AAA ") << QByteArray("AAA") << QByteArray() << QByteArray("AAA ");
        QTest::newRow("tab, no blank") << QByteArray("AAA\tBBB") << QByteArray("AAA\tBBB")
                                       << QByteArray("AAA\tBBB") << QByteArray("AAA\tBBB");
        QTest::newRow("same twice")
            << QByteArray("AAA AAA") << QByteArray("AAA") << QByteArray("AAA") << QByteArray("AAA");
        QTest::newRow("control chars trimmed")
            << QByteArray("\x01\tJoao\r") << QByteArray("Joao") << QByteArray("\x01\tJoao\r")
            << QByteArray("Joao \x01\tJoao\r");
        QTest::newRow("accented bytes")
            << QByteArray("Jo\xe3o Concei\xe7\xe3o") << QByteArray("Jo\xe3o")
            << QByteArray("Concei\xe7\xe3o") << QByteArray("Jo\xe3o Concei\xe7\xe3o");
    }
    void namesShorten() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, last);
        QFETCH(QByteArray, shortName);
        QCOMPARE(PrimeiroNome(text), first);
        QCOMPARE(UltimoNome(text), last);
        QCOMPARE(korva::shortName(text), shortName);
    }

    // Even an empty lane gives '# | ' as the vehicle line. The battery part keeps ' | ' whatever
    // separator is passed, as the last case shows with ' - '.
    void cardsUseTheValuesAsStored() {
        LaneState s;
        QCOMPARE(composeCard(s.lane(Lane::A), " | "), (PilotCard{"", "# | ", ""}));
        s.apelidoA = "Jota";
        s.bateriaA = "3";
        QCOMPARE(composeCard(s.lane(Lane::A), " | "), (PilotCard{" (Jota)", "# | ", " | B: 3"}));
        s.nomePilotoA = "Ana Lima";
        s.numPilotoA = "127";
        s.carroA = "Opala";
        s.categA = "Turbo";
        QCOMPARE(composeCard(s.lane(Lane::A), " - "),
                 (PilotCard{"Ana Lima (Jota)", "#127 - Opala", "Turbo | B: 3"}));
    }

    // n separators give n + 1 pieces, so an empty text yields one empty piece.
    void separaTexto_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::newRow("three") << QByteArray("A@B@C") << QByteArrayList{"A", "B", "C"};
        QTest::newRow("trailing") << QByteArray("A@B@") << QByteArrayList{"A", "B", ""};
        QTest::newRow("leading") << QByteArray("@A") << QByteArrayList{"", "A"};
        QTest::newRow("only separators") << QByteArray("@@") << QByteArrayList{"", "", ""};
        QTest::newRow("empty") << QByteArray() << QByteArrayList{""};
    }
    void separaTexto() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, pieces);
        // SeparaTexto appends to the list it is given, so the 'kept' entry must stay in front.
        QByteArrayList list{"kept"};
        QCOMPARE(SeparaTexto(text, "@", list), QByteArrayList{"kept"} + pieces);
        // The in-place list cuts the same pieces, also from the middle of a larger buffer and
        // after another text, read in order or not.
        QCOMPARE(PieceList(text, '@').toList(), pieces);
        // framed puts text at offset 3, between 'x@y' and 'z', so the window passed to append must
        // leave out both the outer '@' and the 'z'.
        const QByteArray framed = "x@y" + text + "z";
        // The first text yields 'first' and an empty piece, and the appended pieces follow them.
        PieceList views(QByteArray("first@"), '@');
        views.append(framed, 3, text.size(), '@');
        QCOMPARE(views.toList(), QByteArrayList({"first", ""}) + pieces);
        // last() is read before at(2), so the pieces are reached out of order; at(2) is the first
        // piece of the appended text.
        QCOMPARE(views.last().toByteArray(), pieces.last());
        QCOMPARE(views.at(2).toByteArray(), pieces.first());
    }

    // Steps and expectations use the forms described at Fixture::run and Fixture::check; each row
    // runs in a fresh Fixture.
    void messages_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expect");
        auto row = [](const char* name, QStringList steps, QStringList expect) {
            QTest::newRow(name) << steps << expect;
        };
        row("red light lane A", {"statusA:Queimou"}, {"+imgQueA", "-imgQueB"});
        // Ticking the camera box moves lane A's red-light mark to the B side.
        row("red light lane A, swapped", {"!tick", "statusA:Queimou"}, {"-imgQueA", "+imgQueB"});
        // Status values compare exactly, so lower-case 'queimou' lights nothing.
        row("status in lower case", {"statusA:queimou@statusB:Valido"}, {"-imgQueA", "-imgQueB"});
        row("reaction A", {"RA:0.123"},
            {"lblReaA=0.123", "+lblReaA", "+lblERT", "+imgERT", "-lblReaB", "-imgDRT",
             "lane:reacaoA=0.123"});
        row("reaction A, swapped", {"!tick", "RA:0.123"},
            {"lblReaB=0.123", "+lblReaB", "+lblDRT", "+imgDRT", "-lblReaA", "-imgERT"});
        row("short name of three words", {"pilA:AAA BBB CCC"}, {"lane:nomePilotoA=AAA CCC"});
        row("short name of one word", {"pilA:AAA"}, {"lane:nomePilotoA=AAA"});
        row("short name of a repeated word", {"pilA:AAA AAA"}, {"lane:nomePilotoA=AAA"});
        row("empty name", {"pilA:AAA", "pilA:"}, {"lane:nomePilotoA="});
        row("201 m with covers laid", {"escondeTempo:1@TPA:9.876"},
            {"+pnlEscondeA", "+pnlEscondeB", "lblTPistaA=9.876", "+lblTPistaA", "+lblEPista",
             "+imgEPista"});
        row("201 m with covers lifted", {"escondeTempo:1@Largada:1", "mostraTempo:1@TPB:9.876"},
            {"-pnlEscondeA", "-pnlEscondeB", "lblTPistaB=9.876", "+imgDPista"});
        row("201 m with no flag", {"TPA:9.876"}, {"-pnlEscondeA", "-pnlEscondeB"});
        row("flag messages alone move nothing", {"escondeTempo:1"},
            {"-pnlEscondeA", "-pnlEscondeB"});
        row("total with covers lifted leaves them",
            {"escondeTempo:1@Largada:1@mostraTempo:1@FA:9.9"},
            {"+pnlEscondeA", "lblTTotalA=9.9", "+lblEFim"});
        row("winner and 60 ft never mirrored", {"!tick", "GanhaA:1@PA:1.234@DesclassB:1"},
            {"+imgGanhouA", "-imgGanhouB", "lbl60A=1.234", "+lbl60A", "+lblE60Pes", "+imgE60pes",
             "-lbl60B", "+imgDesclaB", "-imgDesclaA"});
        row("other times", {"CA:2.1@VA:180.5@CB:2.2@VB:181@PB:1.3@FB:7.7"},
            {"lbl100A=2.1", "+imgEParc02", "lblVelA=180.5", "+lblEkm", "lbl100B=2.2", "lblVelB=181",
             "+imgDKm", "lbl60B=1.3", "lblTTotalB=7.7", "+lblDFim"});
        // Nova at the end of a batch clears the three card lines of both lanes. It leaves the
        // lamps, times and stored lane data from the batch before it.
        row("Nova at the end of a batch",
            {"pilA:Joao Silva@num_pilotoA:12@carA:Opala@catA:Turbo@pilB:Bia@catB:Street@Alinhar:1",
             "RA:0.1@PA:1.2@GanhaA:1@Nova:12"},
            {"lblPilotoA=", "lblVeiculoA=", "lblCategA=", "lblPilotoB=", "lblVeiculoB=",
             "lblCategB=", "+imgGanhouA", "lbl60A=1.2", "+lbl60A", "lblReaA=0.1",
             "timer:tmrIntervalo=off", "lane:numPilotoA=12", "lane:nomePilotoA=Joao Silva"});
        // With the box ticked, lamps off puts lane A's card and reaction back on the A labels. In
        // the row 'reset mirrors the cards', the reset itself shows them swapped.
        row("lamps off with the box ticked",
            {"!tick",
             "pilA:Ana@apelidoA:Foguete@num_pilotoA:7@carA:Gol@catA:Turbo@BatA:2@pilB:Bia@"
             "num_pilotoB:9@carB:Uno@catB:Street",
             "Alinhar:1", "APS-HIGH:1@GanhaA:1@sB_Verde:1@e_BB-HIGH:1@RA:0.200@DesligouLampadas:1"},
            {"-imgPreA", "-imgPreB", "-imgGanhouA", "-imgStartA", "-imgQueA", "-imgQueB",
             "lblPilotoA=Ana (Foguete)", "lblVeiculoA=#7 - Gol", "lblCategA=Turbo | B: 2",
             "lblPilotoB=Bia", "lblVeiculoB=#9 - Uno", "lblCategB=Street", "lblReaA=0.200",
             "+lblReaA", "+lblERT", "+imgERT", "-lblReaB", "-lblDRT", "-imgDRT"});
        row("lamps off hides every lamp and mark",
            {"APS-HIGH:1@BPS-HIGH:1@e_AA-HIGH:1@e_BA-HIGH:1@e_AB-HIGH:1@e_BB-HIGH:1@sA_Verde:1@"
             "sB_Verde:1@GanhaA:1@GanhaB:1@DesclassA:1@DesclassB:1@DesligouLampadas:1"},
            {"-imgPreA", "-imgStageA", "-imgQueA", "-imgStartA", "-imgGanhouA", "-imgDesclaA",
             "-imgPreB", "-imgStageB", "-imgQueB", "-imgStartB", "-imgGanhouB", "-imgDesclaB"});
        row("lamps off with the box ticked brings both reactions home",
            {"!tick", "RA:0.111@RB:0.222@DesligouLampadas:1"},
            {"lblReaA=0.111", "+lblReaA", "+lblERT", "+imgERT", "lblReaB=0.222", "+lblReaB",
             "+lblDRT", "+imgDRT"});
        row("reset mirrors the cards",
            {"!tick", "pilA:Ana@num_pilotoA:7@carA:Gol@pilB:Bia@num_pilotoB:9@BatB:1@Alinhar:1"},
            {"lblPilotoA=Bia", "lblVeiculoA=#9 | ", "lblCategA= | B: 1", "lblPilotoB=Ana",
             "lblVeiculoB=#7 | Gol"});
        // With the box cleared, lamps off keeps the cards from the last reset, so lblPilotoA keeps
        // the old name although pilA has changed since.
        row("lamps off with the box cleared keeps the cards",
            {"pilA:Ana@Alinhar:1", "pilA:Bia@RA:0.3@DesligouLampadas:1"},
            {"lblPilotoA=Ana", "lblReaA=0.3", "+lblReaA"});
        row("reset clears the stored reaction times",
            {"RA:0.1@RB:0.2@Alinhar:1@DesligouLampadas:1"},
            {"lane:reacaoA=", "lane:reacaoB=", "-lblReaA", "lblReaA="});
        // cod_pilotoB:12a fails to parse and is logged, yet the num_pilotoB after it still
        // applies; memo=3 is one Memo1 line per message.
        row("a bad pilot code leaves the rest of the batch",
            {"num_pilotoB:5@cod_pilotoB:12a@num_pilotoB:7"},
            {"lane:numPilotoB=7", "mlog='12a' is not a valid integer value", "memo=3"});
        // '@@' is three empty messages. Each runs the preamble, which leaves the ranking view and
        // restarts tmrIntervalo, but none is logged.
        row("three empty messages", {"!ranking", "@@"},
            {"-pnlClass", "+pnlTempos", "timer:tmrResult=off", "timer:tmrIntervalo=on", "memo=0"});
        row("an empty read still runs the preamble", {"!ranking", ""},
            {"-pnlClass", "+pnlTempos", "timer:tmrResult=off", "memo=0"});
        // A message with a colon is logged even when its key is empty. One without a colon is
        // neither logged nor applied, while an empty value after a colon still counts.
        row("empty key", {":5"}, {"memo=1"});
        row("key without colon", {"GanhaA"}, {"-imgGanhouA", "memo=0"});
        row("key with empty value", {"GanhaA:"}, {"+imgGanhouA", "memo=1"});
        row("parts after the value are ignored", {"pilA:X:Y"}, {"lane:nomePilotoA=X"});
        // Keys are case-sensitive and not trimmed, so 'nova', ' Nova' and 'GANHAA' do nothing, and
        // the countdown restarted by the preamble stays on.
        row("keys compare exactly", {"Nova:1", "nova:7@ Nova:7@GANHAA:1"},
            {"timer:tmrIntervalo=on", "-imgGanhouA"});
        // A message cut across two reads is not joined. 'cod_pilo' has no colon, and 'toA:12' is
        // handled as its own message without adding an error line to mLog.
        row("message split across two reads", {"cod_pilo", "toA:12"}, {"memo=1", "mlog=mLog"});
        // Bytes are read as Latin-1, so the byte 0xE3 shows as ã.
        row("the controller's code page", {QString::fromLatin1("pilA:Jo\xe3o@Alinhar:1")},
            {"lblPilotoA=Jo\u00e3o"});
        // After the tick, APS-LOW goes to imgPreB, so the lamp lit on the A side before the change
        // stays lit.
        row("a lamp lit before the box changes stays", {"APS-HIGH:1", "!tick", "APS-LOW:1"},
            {"+imgPreA", "-imgPreB"});

        // The covers at each flag and key: laid, lifted, or left as they were (each row
        // starts once from laid covers and once from lifted ones).
        // clang-format off
        const char* covers[][4] = {
            // key        flag "S"  flag "N"  no flag yet
            {"Nova",      "lifted", "laid",   "left"},
            {"Largada",   "lifted", "laid",   "left"},
            {"TPA",       "lifted", "laid",   "lifted"},
            {"TPB",       "lifted", "laid",   "lifted"},
            {"FA",        "left",   "laid",   "left"},
            {"FB",        "left",   "laid",   "left"},
            {"Alinhar",   "lifted", "laid",   "left"},
        };
        // clang-format on
        const char* flagSteps[] = {"mostraTempo:1", "escondeTempo:1", nullptr};
        // Row names use these labels for the three flag columns; the third column sends no flag
        // message at all.
        const char* flagNames[] = {"S", "N", "empty"};
        // 7 keys x 3 flags x 2 starting states give 42 rows. The flag is sent before the panels
        // are set, so the flag alone cannot decide the result. A 'left' outcome expects the
        // starting state: FA with flag S from lifted covers expects '-pnlEscondeA'.
        for (const auto& c : covers)
            for (int flag = 0; flag < 3; ++flag)
                for (const char* start : {"laid", "lifted"}) {
                    QStringList steps;
                    if (flagSteps[flag])
                        steps << flagSteps[flag];
                    // Every key is sent with the value 9.876, as a time would be.
                    steps << QStringLiteral("!") + start << QLatin1String(c[0]) + ":9.876";
                    const QString outcome = QLatin1String(c[flag + 1]);
                    const bool laid =
                        outcome == "left" ? start == QLatin1String("laid") : outcome == "laid";
                    const QString sign = laid ? "+" : "-";
                    row(qPrintable(QStringLiteral("covers: flag %1, %2 from %3 covers")
                                       .arg(flagNames[flag], c[0], start)),
                        steps, {sign + "pnlEscondeA", sign + "pnlEscondeB"});
                }
    }
    // Collects every failed expectation before failing, so one run of a row reports all of its
    // mismatches.
    void messages() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expect);
        Fixture f;
        f.run(steps);
        QStringList failures;
        for (const QString& e : expect) {
            const QString problem = f.check(e);
            if (!problem.isEmpty())
                failures << problem;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1String("; "))));
    }

    // 'Alinhar:1@Nova:7@' splits into two keyed messages and an empty third one.
    void memo1GetsTheWholeBatchPerKeyedMessage() {
        Fixture f;
        f.run({"Alinhar:1@Nova:7@"});
        // Memo1 gets the whole batch once for each keyed message, so two copies follow its name
        // line; the empty message adds none.
        QCOMPARE(f.w->Memo1.lines(),
                 (QStringList{"Memo1", "Alinhar:1@Nova:7@", "Alinhar:1@Nova:7@"}));
        QCOMPARE(f.w->ListBox1.toList(), (QByteArrayList{"Alinhar:1", "Nova:7", ""}));
        QCOMPARE(f.w->ListBox2.toList(), QByteArrayList{""});
        // Nova stopped the idle countdown; the empty third message's preamble restarted it.
        QVERIFY(f.w->tmrIntervalo.enabled());
    }

    // Each row names a lamp key, the lamp it drives with the box cleared, the lamp it drives with
    // the box ticked, and whether it lights ('1') or turns the lamp off (empty).
    void lampKeysFollowTheCameraPosition_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cleared");
        QTest::addColumn<QString>("ticked");
        QTest::addColumn<bool>("lights");
        const char* rows[][4] = {
            {"APS-HIGH", "imgPreA", "imgPreB", "1"},
            {"APS-LOW", "imgPreA", "imgPreB", ""},
            {"e_AA-HIGH", "imgStageA", "imgStageB", "1"},
            {"e_AA-LOW", "imgStageA", "imgStageB", ""},
            {"e_AB-HIGH", "imgQueA", "imgQueB", "1"},
            {"e_AB-LOW", "imgQueA", "imgQueB", ""},
            {"BPS-HIGH", "imgPreB", "imgPreA", "1"},
            {"BPS-LOW", "imgPreB", "imgPreA", ""},
            {"e_BA-HIGH", "imgStageB", "imgStageA", "1"},
            {"e_BA-LOW", "imgStageB", "imgStageA", ""},
            {"e_BB-HIGH", "imgQueB", "imgQueA", "1"},
            {"e_BB-LOW", "imgQueB", "imgQueA", ""},
            {"sA_Verde", "imgStartA", "imgStartB", "1"},
            {"sB_Verde", "imgStartB", "imgStartA", "1"},
        };
        for (const auto& r : rows)
            QTest::newRow(r[0]) << r[0] << r[1] << r[2] << (r[3][0] == '1');
    }
    void lampKeysFollowTheCameraPosition() {
        QFETCH(QString, key);
        QFETCH(QString, cleared);
        QFETCH(QString, ticked);
        QFETCH(bool, lights);
        // Runs twice, box cleared and then ticked, each time in a new Fixture.
        for (bool tick : {false, true}) {
            Fixture f;
            f.w->board.ckCameraPos->setChecked(tick);
            QList<BoardImage*> lamps;
            for (const char* n : {"imgPreA", "imgStageA", "imgQueA", "imgStartA", "imgPreB",
                                  "imgStageB", "imgQueB", "imgStartB"}) {
                auto* lamp = f.w->findChild<BoardImage*>(n);
                // Every lamp starts in the opposite state to what the key sets, so only the target
                // lamp may change and any other change is caught.
                lamp->setVisible(!lights);
                lamps << lamp;
            }
            f.run({key + QStringLiteral(":1")});
            const QString target = tick ? ticked : cleared;
            for (BoardImage* lamp : std::as_const(lamps)) {
                const bool changed = lamp->objectName() == target;
                // The target must now match lights, and every other lamp must still be in its
                // starting state, !lights.
                QCOMPARE(!lamp->isHidden(), changed ? lights : !lights);
            }
        }
    }

    void aNestedReadHandlesEachMessageOnce() {
        Fixture f;
        const QByteArray outer = "num_pilotoA:1@num_pilotoB:2@carA:X";
        const QByteArray inner = "carB:Y@catA:Z";
        // The inner batch arrives while the outer one lets waiting events run.
        QMetaObject::invokeMethod(
            f.w.get(), [&] { f.w->S_ClienteRead(inner); }, Qt::QueuedConnection);
        // The outer read lets waiting events run while it handles its batch; the queued inner read
        // then adds its messages rather than handling them at once.
        f.w->S_ClienteRead(outer);
        QCOMPARE(f.w->laneState.numPilotoA, QByteArray("1"));
        QCOMPARE(f.w->laneState.numPilotoB, QByteArray("2"));
        QCOMPARE(f.w->laneState.carroA, QByteArray("X"));
        QCOMPARE(f.w->laneState.carroB, QByteArray("Y"));
        // The Memo1 check below expects three copies of outer, one per message, then two of inner,
        // so each message is handled once and the inner ones come after all the outer ones.
        QCOMPARE(f.w->laneState.categA, QByteArray("Z"));
        // The inner batch joined the outer one: handled after it, in the order sent.
        QCOMPARE(f.w->Memo1.lines(), (QStringList{"Memo1", outer, outer, outer, inner, inner}));
    }

    // 1 MiB of 'k:1@' is 262144 keyed messages plus an empty last piece; at one Memo1 line per
    // keyed message, the log stops at logMaxLines.
    void aBigBatchIsLoggedInOneBuffer() {
        Fixture f;
        QByteArray batch;
        while (batch.size() < 1024 * 1024)
            batch += "k:1@";
        f.w->S_ClienteRead(batch);
        const HiddenLog& memo = f.w->Memo1;
        QCOMPARE(memo.count(), f.settings.logMaxLines);
        // Each line is the whole batch, 1048576 characters long.
        QCOMPARE(memo.line(1).size(), batch.size());
        // Its name and the read's own bytes, once for all its lines.
        QCOMPARE(memo.heldChars(), QStringLiteral("Memo1").size() + batch.size());
    }
};

// Creates the application object that the widgets need and runs every private slot as a test.
QTEST_MAIN(TestRace)
#include "test_race_board.moc"
