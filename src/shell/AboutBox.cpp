#include "shell/AboutBox.h"

#include <QMessageBox>
#include <QtGlobal>

#include "ProgramVersion.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"

namespace {

constexpr int IconSize = 64;

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/disktest.png").arg(size), QSize(size, size));
    return icon;
}

QMessageBox* OpenAboutBox(QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("AboutBox"));
    box->setWindowTitle(Text(texts::AboutCaption));
    box->setIconPixmap(ProgramIcon().pixmap(IconSize));
    box->setTextFormat(Qt::PlainText);
    box->setText(Text(platform::FormatText(texts::AboutNameAndVersion, {texts::MainCaption, ProgramVersion})));
    box->setInformativeText(Text(platform::FormatText(texts::AboutDetails, {texts::AboutPurpose, texts::AboutLicence,
                                                                             qVersion()})));
    box->setStandardButtons(QMessageBox::Ok);
    // Window-modal and opened, not run: the tests run in this thread, and a
    // nested event loop would hold one under way until the box was closed.
    box->open();
    return box;
}
