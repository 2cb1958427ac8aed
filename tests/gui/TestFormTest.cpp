// The main window: its state after start-up, its layout, the reset of the
// display, the result images, the throughput meter and the progress scale.
#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <limits>

#include "GuiTestSupport.h"
#include "shell/Bevel.h"
#include "shell/ProgramTexts.h"
#include "shell/ProgressBar.h"
#include "shell/ProgressScale.h"
#include "shell/Rounding.h"
#include "shell/StatusBar.h"

// Qt Test runs the private slots one by one, and a slot with a matching _data function once per
// row of its table. Tests of the form build their own MainWindowFixture, so no state passes from
// one to the next, and they set the clock through the fixture's Tick, so that elapsed time is
// exact and nothing has to sleep. The rounding, scaling, image and progress bar tests work on the
// functions and widgets directly, without a form. QCOMPARE and QVERIFY return from the slot at the
// first failure, so later checks may rely on the earlier ones.
class TestFormTest : public QObject {
    Q_OBJECT
private slots:
    void startUpState();
    void commandsInMenuAndToolBar();
    void toolBarShowsEveryCommand();
    void layout_data();
    void layout();
    void accessibleNamesTellControlsApart();
    void mainWindowIsAWindowToScreenReaders();
    void barsAndErrorListHaveFrenchNames();
    void resetDisplayKeepsMaximaAndThroughput();
    void showResult_data();
    void showResult();
    void resultImagesAreDrawn();
    void updateThroughput_data();
    void updateThroughput();
    void roundHalfToEven_data();
    void roundHalfToEven();
    void scaledPosition_data();
    void scaledPosition();
    void progressBarKeepsItsRange();
};

void TestFormTest::startUpState() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;

    QCOMPARE(form.windowTitle(), QStringLiteral("Test de disque dur"));
    // Equal minimum and maximum sizes fix the window at 632 by 446. The absolute rectangles in
    // layout_data depend on this size.
    QCOMPARE(form.minimumSize(), QSize(632, 446));
    QCOMPARE(form.maximumSize(), QSize(632, 446));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);

    QVERIFY(form.ImageTest1->pixmap().isNull());
    QVERIFY(form.ImageTest2->pixmap().isNull());
    for (TProgressBar* bar : {form.ProgressBarRecurse, form.ProgressBarFile, form.ProgressBarCreateTemp,
                              form.ProgressBarVerifTemp}) {
        QCOMPARE(bar->Position(), 0);
        QCOMPARE(bar->Max(), 100);
    }
    QCOMPARE(form.LabelStatusFichier->text(), QStringLiteral("Le test n'a pas encore été effectué"));
    QCOMPARE(form.LabelStatusFree->text(), QStringLiteral("Le test n'a pas encore été effectué"));
    QCOMPARE(form.LabelStatusSize->text(), QString());
    QCOMPARE(form.LabelStatusFree2->text(), QString());
    QCOMPARE(form.Label1->text(), QStringLiteral("Analyse des fichiers"));
    QCOMPARE(form.Label4->text(), QStringLiteral("Teste de l'espace libre"));
    QCOMPARE(form.ListBoxErreur->count(), 0);
    QCOMPARE(form.StatusBar->PanelText(0), QString());
    QCOMPARE(form.StatusBar->PanelText(1), QString());
    QCOMPARE(form.RateBytes(), 0);
    QCOMPARE(form.RateTick(), fixture.Services.Tick.load());  // a rate interval has begun

    // The captions of the layout are replaced before the window is first shown.
    form.show();
    // Showing a window is asynchronous. Without this wait the captions could be read before the
    // window system has put the window on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList layoutCaptions = {QStringLiteral("Dossier courrant :"),
                                        QStringLiteral("Nombre d'octet lu : %s, Fichier courrant : %s"),
                                        QStringLiteral("Nom du fichier temporaire :"), QStringLiteral("En cours ...")};
    // findChildren searches the whole tree of children, so a label nested in another widget is
    // checked too. The object name in the message tells which label kept its caption.
    for (QLabel* label : form.findChildren<QLabel*>())
        QVERIFY2(!layoutCaptions.contains(label->text()), qPrintable(label->objectName()));
}

void TestFormTest::commandsInMenuAndToolBar() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;

    const QList<QAction*> menus = form.ActionMainMenuBar->actions();
    // The count is checked before menus[0] is used, because indexing an empty QList is out of
    // range.
    QCOMPARE(menus.size(), 3);  // then "Affic&hage" (SpeedGraphTest) and "&Aide" (AboutBoxTest)
    QCOMPARE(menus[0]->text(), QStringLiteral("&Fichier"));
    // The three commands come first; the controls of a run follow (RunControlsTest).
    const QList<QAction*> commands = menus[0]->menu()->actions().mid(0, 3);
    // Comparing pointers shows that the menu holds the form's own action objects in this order,
    // not copies with the same text. If the menu had fewer than three entries, mid would return a
    // shorter list and the comparison would fail.
    QCOMPARE(commands, (QList<QAction*>{form.Action1, form.Action2, form.Action3}));
    QCOMPARE(form.Action1->text(), QStringLiteral("&Analyser les fichiers ..."));
    QCOMPARE(form.Action2->text(), QStringLiteral("&Tester l'espace libre ..."));
    QCOMPARE(form.Action3->text(), QStringLiteral("T&ester un disque ..."));
    // value(0) gives a null pointer when the bar has no actions, so an empty bar fails the
    // comparison instead of reading out of range.
    QCOMPARE(form.ActionToolBar->actions().value(0), form.Action3);  // then the stop
    // The button belongs to the tool bar, which creates it for the action. The cast gives null if
    // the bar holds another kind of widget there, hence the check before its text is read.
    auto* button = qobject_cast<QToolButton*>(form.ActionToolBar->widgetForAction(form.Action3));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("T&ester un disque ..."));
    QCOMPARE(form.ActionManager->actions(), (QList<QAction*>{form.Action1, form.Action2, form.Action3}));
    for (QAction* command : commands) QVERIFY(command->isEnabled());
}

// At the window's size every button of the tool bar shows, none behind the
// bar's "››" overflow; a shortened caption gives the whole one as its tip.
void TestFormTest::toolBarShowsEveryCommand() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QToolBar* bar = form.ActionToolBar;
    for (QAction* action : bar->actions()) {
        QWidget* button = bar->widgetForAction(action);
        // The null test stands first so that isVisible is not called on a missing widget.
        QVERIFY2(button != nullptr && button->isVisible(), qPrintable(action->objectName()));
        // A child's geometry is given in its parent's coordinates and rect() is the bar's own area
        // starting at 0, 0, so the two compare directly. contains demands the whole button, so one
        // cut off at the edge fails.
        QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(action->objectName()));
    }
    // The name is the one Qt itself gives the extension button of a QToolBar. The button exists
    // even when nothing overflows, so the test asks whether it is visible, not whether it is
    // there.
    auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(overflow != nullptr);
    QVERIFY(!overflow->isVisible());
    QCOMPARE(fixture.Tools.Surface.Action->toolTip(), QStringLiteral("Tester la surface d'un périphérique"));
    QCOMPARE(fixture.Tools.Probe.Action->toolTip(), QStringLiteral("Sonder la capacité réelle d'un périphérique"));
}

// Each name is the object name that layout() looks up, and each rectangle is in the form's
// coordinates. The rows meet without gaps at the edges of the window: the menu bar ends at 24
// where the tool bar starts, and the error list ends at 336 + 91 = 427, where the status bar fills
// the last 19 pixels down to 446.
void TestFormTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("menu bar") << "ActionMainMenuBar" << QRect(0, 0, 632, 24);
    QTest::newRow("tool bar") << "ActionToolBar" << QRect(0, 24, 632, 23);
    QTest::newRow("analysis icon") << "ImageTest1" << QRect(8, 56, 16, 16);
    QTest::newRow("analysis frame") << "Bevel1" << QRect(32, 80, 593, 121);
    QTest::newRow("current folder") << "LabelStatusFichier" << QRect(40, 88, 577, 13);
    QTest::newRow("tree bar") << "ProgressBarRecurse" << QRect(40, 136, 569, 17);
    QTest::newRow("file bar") << "ProgressBarFile" << QRect(40, 168, 569, 17);
    QTest::newRow("free-space icon") << "ImageTest2" << QRect(8, 208, 16, 16);
    QTest::newRow("free-space frame") << "Bevel2" << QRect(32, 232, 593, 97);
    QTest::newRow("row separator") << "Bevel3" << QRect(312, 240, 9, 17);
    QTest::newRow("fill bar") << "ProgressBarCreateTemp" << QRect(40, 264, 569, 17);
    QTest::newRow("read-back bar") << "ProgressBarVerifTemp" << QRect(40, 296, 569, 17);
    QTest::newRow("error list") << "ListBoxErreur" << QRect(0, 336, 632, 91);
    QTest::newRow("status bar") << "StatusBar" << QRect(0, 427, 632, 19);
    // Labels that fit their text: only their place is fixed.
    QTest::newRow("analysis title") << "Label1" << QRect(32, 56, 0, 0);
    QTest::newRow("bytes read") << "LabelStatusSize" << QRect(40, 112, 0, 0);
    QTest::newRow("free-space title") << "Label4" << QRect(32, 208, 0, 0);
    QTest::newRow("temporary file") << "LabelStatusFree" << QRect(40, 240, 0, 0);
    QTest::newRow("step under way") << "LabelStatusFree2" << QRect(320, 240, 0, 0);
}

void TestFormTest::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    MainWindowFixture fixture;
    fixture.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.Form));
    auto* widget = fixture.Form.findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    // The expected rectangles hold only for direct children of the form, since geometry is
    // relative to the parent. A widget moved into a container would otherwise be measured from
    // another origin.
    QCOMPARE(widget->parentWidget(), &fixture.Form);
    // QRect::isEmpty is true for the label rows with their 0 by 0 size, while rows with a real
    // size compare the full rectangle.
    if (geometry.isEmpty())
        QCOMPARE(widget->pos(), geometry.topLeft());
    else
        QCOMPARE(widget->geometry(), geometry);
}

void TestFormTest::accessibleNamesTellControlsApart() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    QStringList names;
    for (QWidget* widget : std::initializer_list<QWidget*>{form.ProgressBarRecurse, form.ProgressBarFile,
                                                          form.ProgressBarCreateTemp, form.ProgressBarVerifTemp,
                                                          form.ImageTest1, form.ImageTest2}) {
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
        QVERIFY2(!names.contains(widget->accessibleName()), qPrintable(widget->objectName()));
        // The list grows as the loop runs, so each name is compared with all the names before it
        // and a duplicate is reported at its second owner.
        names << widget->accessibleName();
    }
    // Test number 1 is the free-space test, whose picture is ImageTest2. The second call, with the
    // opposite outcome, shows that the description is replaced and does not keep its first text.
    form.ShowResult(1, true);
    QCOMPARE(form.ImageTest2->accessibleDescription(), QStringLiteral("Réussi"));
    form.ShowResult(1, false);
    QCOMPARE(form.ImageTest2->accessibleDescription(), QStringLiteral("Échec"));
}

void TestFormTest::mainWindowIsAWindowToScreenReaders() {
    MainWindowFixture fixture;
    // Qt owns the interface and keeps it in its cache, so the test must not delete it.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&fixture.Form);
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Test de disque dur"));
    // Its controls are still its children.
    QVERIFY(window->indexOfChild(QAccessible::queryAccessibleInterface(fixture.Form.ListBoxErreur)) >= 0);
}

// A screen reader tells the bars and the error list apart by French names; the
// bars keep their titles.
void TestFormTest::barsAndErrorListHaveFrenchNames() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    const std::pair<QWidget*, QString> named[] = {{form.ActionMainMenuBar, QStringLiteral("Barre de menus")},
                                                  {form.ActionToolBar, QStringLiteral("Barre d'outils")},
                                                  {form.ListBoxErreur, QStringLiteral("Erreurs et messages")}};
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(reader != nullptr);
        QCOMPARE(reader->text(QAccessible::Name), name);
    }
    // Giving the bar a name of its own must not cost it its role, by which a screen reader
    // announces it as a tool bar.
    QCOMPARE(QAccessible::queryAccessibleInterface(form.ActionToolBar)->role(), QAccessible::ToolBar);
    QCOMPARE(form.ActionToolBar->windowTitle(), QStringLiteral("ActionToolBar"));
    QCOMPARE(form.ActionMainMenuBar->windowTitle(), QStringLiteral("ActionMainMenuBar"));
}

void TestFormTest::resetDisplayKeepsMaximaAndThroughput() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    // The four maxima differ so that a reset which swapped or overwrote them would show. All are
    // above 5, so the position set below is not clamped.
    form.ProgressBarRecurse->SetMax(7);
    form.ProgressBarFile->SetMax(8);
    form.ProgressBarCreateTemp->SetMax(9);
    form.ProgressBarVerifTemp->SetMax(10);
    for (TProgressBar* bar : {form.ProgressBarRecurse, form.ProgressBarFile, form.ProgressBarCreateTemp,
                              form.ProgressBarVerifTemp})
        bar->SetPosition(5);
    // Both pictures are set, one for each outcome, so that the reset has something to remove from
    // each label.
    form.ShowResult(0, false);
    form.ShowResult(1, true);
    form.LabelStatusFree->setText(QStringLiteral("x"));
    form.LabelStatusFree2->setText(QStringLiteral("y"));
    form.LabelStatusSize->setText(QStringLiteral("z"));
    form.AddErrorLine("Création du fichier", "Erreur d'écriture dans le flux");
    QCOMPARE(form.ListBoxErreur->item(0)->text(),
             QStringLiteral("[Erreur] Création du fichier: Erreur d'écriture dans le flux"));
    form.StatusBar->SetPanelText(1, QStringLiteral("29.99 Mo/min"));
    // The clock has not moved since the form was built, so this call adds to the byte count
    // without working out a rate. The panel therefore keeps the text set above, and the reset has
    // a count to clear.
    form.UpdateThroughput(Block);

    // Moving the clock makes the old start of the interval differ from the present tick. Without
    // this step the later check of RateTick would pass even if the reset left it alone.
    fixture.Services.Tick += 1234;
    form.ResetDisplay();

    QCOMPARE(form.ProgressBarRecurse->Max(), 7);
    QCOMPARE(form.ProgressBarFile->Max(), 8);
    QCOMPARE(form.ProgressBarCreateTemp->Max(), 9);
    QCOMPARE(form.ProgressBarVerifTemp->Max(), 10);
    for (TProgressBar* bar : {form.ProgressBarRecurse, form.ProgressBarFile, form.ProgressBarCreateTemp,
                              form.ProgressBarVerifTemp})
        QCOMPARE(bar->Position(), 0);
    QVERIFY(form.ImageTest1->pixmap().isNull());
    QVERIFY(form.ImageTest2->pixmap().isNull());
    QCOMPARE(form.LabelStatusFree->text(), QStringLiteral("Le test n'a pas encore été effectué"));
    QCOMPARE(form.LabelStatusFichier->text(), QStringLiteral("Le test n'a pas encore été effectué"));
    QCOMPARE(form.LabelStatusFree2->text(), QString());
    QCOMPARE(form.LabelStatusSize->text(), QString());
    QCOMPARE(form.ListBoxErreur->count(), 0);
    // The bytes of the running interval and the total read are separate counters, and the reset
    // must clear both.
    QCOMPARE(form.RateBytes(), 0);
    QCOMPARE(form.TotalRead(), 0);
    QCOMPARE(form.RateTick(), fixture.Services.Tick.load());
    // The last figure stays until the next update.
    QCOMPARE(form.StatusBar->PanelText(1), QStringLiteral("29.99 Mo/min"));
}

void TestFormTest::showResult_data() {
    QTest::addColumn<int>("test");
    QTest::addColumn<bool>("outcome");
    QTest::addColumn<int>("analysisImage");   // -1: none
    QTest::addColumn<int>("freeSpaceImage");  // -1: none
    QTest::newRow("analysis failed") << 0 << false << 0 << -1;
    QTest::newRow("analysis passed") << 0 << true << 1 << -1;
    QTest::newRow("free space failed") << 1 << false << -1 << 0;
    QTest::newRow("free space passed") << 1 << true << -1 << 1;
    // Only 0 and 1 name a test. Numbers on either side of them must leave both labels without a
    // picture, whatever the outcome.
    QTest::newRow("test 2") << 2 << true << -1 << -1;
    QTest::newRow("test -1") << -1 << false << -1 << -1;
}

void TestFormTest::showResult() {
    QFETCH(int, test);
    QFETCH(bool, outcome);
    QFETCH(int, analysisImage);
    QFETCH(int, freeSpaceImage);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;

    form.ShowResult(test, outcome);
    // Shown twice: the second call reuses the picture of the first.
    form.ShowResult(test, outcome);

    const std::pair<QLabel*, int> expectations[] = {{form.ImageTest1, analysisImage}, {form.ImageTest2, freeSpaceImage}};
    for (auto [image, index] : expectations) {
        // A negative index stands for no picture. It must be caught here, before it reaches
        // ImageListVF.Image.
        if (index < 0) {
            QVERIFY(image->pixmap().isNull());
        } else {
            QCOMPARE(image->pixmap().size(), QSize(16, 16));
            // QPixmap has no comparison of its contents, so both sides are converted to QImage,
            // which compares pixel by pixel.
            QCOMPARE(image->pixmap().toImage(), form.ImageListVF.Image(index).toImage());
        }
    }
}

void TestFormTest::resultImagesAreDrawn() {
    TImageList images;
    QCOMPARE(images.Count(), 2);
    // The index equals the outcome as a number: 0 for failed is the cross and 1 for passed is the
    // tick, as the rows of showResult_data expect.
    const QImage cross = images.Image(0).toImage();
    const QImage tick = images.Image(1).toImage();
    QCOMPARE(cross.size(), QSize(16, 16));
    QCOMPARE(tick.size(), QSize(16, 16));
    QVERIFY(cross != tick);
    // Counting pixels by colour leaves the exact drawing free to change, so long as each picture
    // keeps its dominant colour and none of the other's.
    auto countPixels = [](const QImage& image, auto&& predicate) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += predicate(image.pixelColor(x, y)) ? 1 : 0;
        return count;
    };
    // Full opacity leaves out the half-transparent pixels that smoothing leaves along the edges,
    // whose colour is less certain. The outline test below accepts alpha from 128, because a thin
    // dark line may consist largely of such pixels.
    auto red = [](QColor c) { return c.alpha() == 255 && c.red() > 150 && c.green() < 60 && c.blue() < 60; };
    auto green = [](QColor c) { return c.alpha() == 255 && c.green() > 150 && c.red() < 60 && c.blue() < 60; };
    auto darkOutline = [](QColor c) { return c.alpha() >= 128 && c.green() < 100 && c.red() < 40 && c.blue() < 40; };
    QVERIFY(countPixels(cross, red) > 10);
    QCOMPARE(countPixels(cross, green), 0);
    QVERIFY(countPixels(tick, green) > 5);
    QVERIFY(countPixels(tick, darkOutline) > 5);
    QCOMPARE(countPixels(tick, red), 0);
    // The bottom left corner lies outside the cross and must be fully transparent.
    QCOMPARE(cross.pixelColor(0, 15).alpha(), 0);  // the ground takes the window's colour
    QCOMPARE(DrawApplicationIcon().size(), QSize(32, 32));
}

void TestFormTest::updateThroughput_data() {
    QTest::addColumn<quint32>("startTick");
    QTest::addColumn<int>("blocks");  // all but the last at startTick, the last at endTick
    QTest::addColumn<quint32>("endTick");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<qint64>("rateBytes");
    QTest::addColumn<bool>("newInterval");
    const qint64 one = Block;
    // An interval of exactly 5,000 ms is not yet over: the panel stays empty, the block stays
    // counted and the start tick does not move.
    QTest::newRow("5,000 ms: interval still running") << 1000000u << 1 << 1005000u << "" << one << false;
    // Five blocks of 524,288 bytes are 2,621,440 bytes. Over 5.001 s that makes 524,183.16 bytes a
    // second, rounded to 524,183; times 60 and divided by 1,048,576 this is 29.99. A shown rate
    // empties the counter and starts a new interval at the end tick.
    QTest::newRow("5,001 ms: 29.99 Mo/min") << 1000000u << 5 << 1005001u << "29.99 Mo/min" << qint64(0) << true;
    // The 32-bit tick passes zero here: 0x1000 = 4,096 ms up to the wrap and 0x388 = 904 ms after
    // it make 5,000 ms. One tick more, 0x389, ends the interval in the next row, so both sides of
    // the limit hold across the wrap.
    QTest::newRow("5,000 ms across the wrap") << 0xFFFFF000u << 1 << 0x388u << "" << one << false;
    QTest::newRow("5,001 ms across the wrap") << 0xFFFFF000u << 5 << 0x389u << "29.99 Mo/min" << qint64(0) << true;
    // Below 5,000 the unsigned test passes whatever the time gone by.
    QTest::newRow("no time at all: no rate") << 1000u << 1 << 1000u << "" << one << false;
    // One block in 1 ms is 524,288,000 bytes a second, or 31,457,280,000 a minute. Divided by
    // 1,073,741,824 this gives 29.30, so the row also covers the change of unit from Mo to Go.
    QTest::newRow("1 ms below 5,000") << 1000u << 1 << 1001u << "29.30 Go/min" << qint64(0) << true;
}

void TestFormTest::updateThroughput() {
    QFETCH(quint32, startTick);
    QFETCH(int, blocks);
    QFETCH(quint32, endTick);
    QFETCH(QString, panel);
    QFETCH(qint64, rateBytes);
    QFETCH(bool, newInterval);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    fixture.Services.Tick = startTick;
    // The reset must come after the clock is set, because it takes the current tick as the start
    // of the interval and clears the byte count. In the other order the interval would start at
    // the fixture's own tick.
    form.ResetDisplay();

    // Starting at 1 leaves one block for the call at endTick: with blocks = 5 this loop makes four
    // calls, and with blocks = 1 none.
    for (int i = 1; i < blocks; ++i) form.UpdateThroughput(Block);
    fixture.Services.Tick = endTick;
    form.UpdateThroughput(Block);

    QCOMPARE(form.StatusBar->PanelText(1), panel);
    QCOMPARE(form.RateBytes(), rateBytes);
    // When a rate was shown, the next interval starts at the tick of that call; otherwise the old
    // start must stand, so that the time goes on adding up.
    QCOMPARE(form.RateTick(), newInterval ? endTick : startTick);
}

void TestFormTest::roundHalfToEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("rounded");
    // Exact halves go to the even neighbour: 0.5 to 0, 1.5 to 2 and 2.5 to 2. Rounding halves away
    // from zero, as std::round does, would give 1, 2 and 3. The values 0.5, 1.5 and 2.5 are exact
    // in binary, so they are true ties.
    QTest::newRow("0.5") << 0.5 << qint64(0);
    QTest::newRow("1.5") << 1.5 << qint64(2);
    QTest::newRow("2.5") << 2.5 << qint64(2);
    // Just above the half there is no tie, and the nearer integer wins even though it is odd.
    QTest::newRow("2.5000001") << 2.5000001 << qint64(3);
    // The rule is the same below zero: -2.5 goes up to -2 and -3.5 goes down to -4, so neither
    // truncation nor rounding down would pass both rows.
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("-3.5") << -3.5 << qint64(-4);
    // This is the bytes-per-second figure behind the 29.99 Mo/min row of updateThroughput_data.
    QTest::newRow("524183.16") << 524183.16 << qint64(524183);
}

void TestFormTest::roundHalfToEven() {
    QFETCH(double, value);
    QFETCH(qint64, rounded);
    QCOMPARE(RoundHalfToEven(value), rounded);
}

void TestFormTest::scaledPosition_data() {
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("size");  // the maximum is BarMaximum(size)
    QTest::addColumn<int>("position");
    const qint64 max32 = std::numeric_limits<std::int32_t>::max();
    // The position is maximum * done / total, rounded half to even. Here 5 * 1 / 2 = 2.5 goes to
    // 2, and in the next row 7 * 1 / 2 = 3.5 goes to 4.
    QTest::newRow("half of 5: 2.5 to 2") << qint64(1) << qint64(2) << qint64(5) << 2;
    QTest::newRow("half of 7: 3.5 to 4") << qint64(1) << qint64(2) << qint64(7) << 4;
    QTest::newRow("all done") << qint64(8 * Block) << qint64(8 * Block) << qint64(8 * Block) << int(8 * Block);
    // The maximum equals the total here, so the position is simply the bytes done, 4,194,304 of
    // 4,296,704. The bar must stop short of its end.
    QTest::newRow("a little short") << qint64(8 * Block) << qint64(8 * Block + 102400) << qint64(8 * Block + 102400)
                                    << int(8 * Block);
    // A size of 6,000,000,000 does not fit in 32 bits, so the maximum becomes 2,147,483,647. Three
    // blocks are 1,572,864 bytes, and 1,572,864 * 2,147,483,647 / 6,000,000,000 is about
    // 562,949.95, which rounds to 562,950.
    QTest::newRow("over 2^31: maximum clamped") << qint64(3) * Block << qint64(6) * 1000000000 << qint64(6) * 1000000000
                                                << 562950;
    // Unclamped, this would be 10 * 3 / 2 = 15; the position stops at the maximum of 10.
    QTest::newRow("more done than the total") << qint64(3) << qint64(2) << qint64(10) << 10;
    QTest::newRow("total 0, nothing done") << qint64(0) << qint64(0) << qint64(0) << 0;
    // Work done against a total of 0 must give 0 and not a division by zero. An unknown total of
    // -1, in the next row, has the same result.
    QTest::newRow("total 0, space freed later") << Block << qint64(0) << qint64(0) << 0;
    QTest::newRow("total unknown") << Block << qint64(-1) << qint64(-1) << 0;
    QTest::newRow("maximum of a huge size") << max32 << max32 * 2 << max32 * 2 << 1073741824;  // 1073741823.5
}

void TestFormTest::scaledPosition() {
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, size);
    QFETCH(int, position);
    // The maximum goes through BarMaximum first, so each row checks the two functions together. No
    // size, not even -1, may give a negative maximum.
    const std::int32_t maximum = BarMaximum(size);
    QVERIFY(maximum >= 0);
    QCOMPARE(ScaledPosition(done, total, maximum), position);
}

void TestFormTest::progressBarKeepsItsRange() {
    TProgressBar bar;
    QCOMPARE(bar.Max(), 100);
    // A negative maximum is raised to 0, which leaves 0 as the only position, so the block set
    // next has no effect.
    bar.SetMax(-1);
    QCOMPARE(bar.Max(), 0);
    bar.SetPosition(Block);
    QCOMPARE(bar.Position(), 0);
    // Qt shows a QProgressBar as busy when its minimum and maximum are both 0. The bar's own Max()
    // is 0 at this point, so the range given to Qt has to differ from it.
    QVERIFY(bar.maximum() > bar.minimum());  // an empty bar, not a busy indicator
    // Arguments are 64 bits wide and are limited, not cut down to their low 32 bits: 5,000,000,000
    // becomes 2,147,483,647, where plain truncation would leave 705,032,704.
    bar.SetMax(qint64(5) * 1000000000);
    QCOMPARE(bar.Max(), std::numeric_limits<std::int32_t>::max());
    bar.SetPosition(-5);
    QCOMPARE(bar.Position(), 0);
    bar.SetPosition(qint64(6) * 1000000000);
    QCOMPARE(bar.Position(), bar.Max());
    // A full bar must also be full in Qt's own range, which is what gets painted.
    QCOMPARE(bar.value(), bar.maximum());
    // Lowering the maximum below the current position pulls the position down with it, from
    // 2,147,483,647 to 10.
    bar.SetMax(10);
    QCOMPARE(bar.Position(), 10);
}

// The macro writes a main function that creates the application object the widgets need and then
// runs the slots. The .moc include after it is required because a class with Q_OBJECT is declared
// in a source file; without it the meta-object code would be missing at link time.
QTEST_MAIN(TestFormTest)
#include "TestFormTest.moc"
