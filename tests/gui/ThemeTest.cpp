// The window under the desktop's colours, as it paints: the menu bar and the
// tool bar stay legible under a dark theme, keep their own light ground under a
// light one, and a disabled command looks dimmer than an enabled one.
#include <QAction>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "GuiTestSupport.h"
#include "shell/ActionBarColour.h"

namespace {

// WCAG 2 relative luminance and contrast ratio.
double Luminance(QColor colour) {
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double Contrast(QColor a, QColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours a piece of the window is painted with: its ground, the commonest
// colour, and its text, the colour that stands out most from the ground (the
// core of the glyphs, past their anti-aliased edges).
struct TPainted {
    QColor Ground;
    QColor Text;
    double TextContrast() const { return Contrast(Ground, Text); }
};

TPainted PaintedColours(QWidget* widget, const QRect& area) {
    const QImage image = widget->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), ground = it.key();
    TPainted painted{QColor(ground), QColor(ground)};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (Contrast(QColor(it.key()), painted.Ground) > painted.TextContrast()) painted.Text = QColor(it.key());
    return painted;
}

// What a light desktop gives, and a dark one (light texts, dimmer when disabled).
QPalette LightPalette() { return QApplication::style()->standardPalette(); }
QPalette DarkPalette() { return QPalette(QColor(49, 54, 59)); }

// The application's palette for a test, the usual one again after it.
struct TPaletteScope {
    QPalette Saved = QApplication::palette();
    ~TPaletteScope() { QApplication::setPalette(Saved); }
};

}  // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void barsUnderDesktopColours_data();
    void barsUnderDesktopColours();
    void overflowChevronUnderDesktopColours_data() { barsUnderDesktopColours_data(); }
    void overflowChevronUnderDesktopColours();
};

void ThemeTest::barsUnderDesktopColours_data() {
    QTest::addColumn<QPalette>("atStart");
    QTest::addColumn<QPalette>("whileRunning");  // the desktop's theme switched with the window open
    QTest::addColumn<bool>("ownGround");         // the bars' own light colour
    QTest::newRow("light") << LightPalette() << QPalette() << true;
    QTest::newRow("dark") << DarkPalette() << QPalette() << false;
    QTest::newRow("light, then dark") << LightPalette() << DarkPalette() << false;
    QTest::newRow("dark, then light") << DarkPalette() << LightPalette() << true;
}

void ThemeTest::barsUnderDesktopColours() {
    QFETCH(QPalette, atStart);
    QFETCH(QPalette, whileRunning);
    QFETCH(bool, ownGround);
    TPaletteScope scope;
    QApplication::setPalette(atStart);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (whileRunning.resolveMask() != 0) QApplication::setPalette(whileRunning);
    QCoreApplication::processEvents();

    QMenuBar* menuBar = form.ActionMainMenuBar;
    QToolBar* toolBar = form.ActionToolBar;
    QWidget* stopButton = toolBar->widgetForAction(form.ActionStop);
    QVERIFY(stopButton != nullptr);
    QVERIFY(!form.ActionStop->isEnabled());  // no test runs
    const TPainted disabledStop = PaintedColours(toolBar, stopButton->geometry());
    form.ActionStop->setEnabled(true);
    const TPainted enabledStop = PaintedColours(toolBar, stopButton->geometry());

    struct TPiece {
        const char* name;
        TPainted painted;
    };
    const TPiece pieces[] = {
        {"menu Fichier", PaintedColours(menuBar, menuBar->actionGeometry(menuBar->actions().at(0)))},
        {"menu Affichage", PaintedColours(menuBar, menuBar->actionGeometry(menuBar->actions().at(1)))},
        {"menu Aide", PaintedColours(menuBar, menuBar->actionGeometry(menuBar->actions().at(2)))},
        {"command on the tool bar",
         PaintedColours(toolBar, toolBar->widgetForAction(form.Action3)->geometry())},
        {"enabled stop", enabledStop},
    };
    for (const TPiece& piece : pieces) {
        const TPainted& painted = piece.painted;
        const QString facts = QStringLiteral("%1: text %2 on %3, contrast %4")
                                  .arg(QLatin1String(piece.name), painted.Text.name(), painted.Ground.name())
                                  .arg(painted.TextContrast(), 0, 'f', 2);
        QVERIFY2(painted.TextContrast() >= 4.5, qPrintable(facts));
        if (ownGround) QVERIFY2(painted.Ground == ActionBarColour, qPrintable(facts));
        else QVERIFY2(painted.Ground != ActionBarColour, qPrintable(facts));
    }
    QVERIFY2(disabledStop.TextContrast() < enabledStop.TextContrast() - 1.0,
             qPrintable(QStringLiteral("disabled %1 (contrast %2), enabled %3 (contrast %4)")
                            .arg(disabledStop.Text.name())
                            .arg(disabledStop.TextContrast(), 0, 'f', 2)
                            .arg(enabledStop.Text.name())
                            .arg(enabledStop.TextContrast(), 0, 'f', 2)));
}

// Where the tool bar's buttons do not all fit (a larger font), its "››" button
// stands out from the bar's ground as the captions do, under either theme.
void ThemeTest::overflowChevronUnderDesktopColours() {
    QFETCH(QPalette, atStart);
    QFETCH(QPalette, whileRunning);
    TPaletteScope scope;
    QApplication::setPalette(atStart);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    QToolBar* toolBar = form.ActionToolBar;
    QFont large = toolBar->font();
    large.setPixelSize(22);
    toolBar->setFont(large);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (whileRunning.resolveMask() != 0) QApplication::setPalette(whileRunning);
    QCoreApplication::processEvents();

    auto* chevron = toolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(chevron != nullptr);
    QTRY_VERIFY(chevron->isVisible());
    const TPainted painted = PaintedColours(toolBar, chevron->geometry());
    QVERIFY2(painted.TextContrast() >= 4.5, qPrintable(QStringLiteral("chevron %1 on %2, contrast %3")
                                                          .arg(painted.Text.name(), painted.Ground.name())
                                                          .arg(painted.TextContrast(), 0, 'f', 2)));
}

QTEST_MAIN(ThemeTest)
#include "ThemeTest.moc"
