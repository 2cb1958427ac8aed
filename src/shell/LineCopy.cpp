/*
 * Gives a list a copy action that follows its selection: each selection change enables or disables
 * it, and triggering it joins the selected rows into one clipboard text.
 */
#include "shell/LineCopy.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>

#include "shell/ProgramTexts.h"

QString SelectedLines(const QListWidget* list) {
    QStringList lines;
    // Walking the rows gives the list's order, whatever order they were clicked in; rows 0 and 2
    // give "A\nC", with no final line break.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected()) lines << list->item(row)->text();
    return lines.join(QLatin1Char('\n'));
}

QAction* MakeLinesCopyable(QListWidget* list) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* copy = new QAction(Text(texts::CopyAction), list);
    copy->setObjectName(QStringLiteral("ActionCopy"));
    copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C acts only while the list itself has the focus, so other controls keep theirs.
    copy->setShortcutContext(Qt::WidgetShortcut);
    // The signal below comes only with a change, so the starting state is set here.
    copy->setEnabled(false);
    list->addAction(copy);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    QObject::connect(copy, &QAction::triggered, list,
                     [list] { QGuiApplication::clipboard()->setText(SelectedLines(list)); });
    QObject::connect(list, &QListWidget::itemSelectionChanged, copy,
                     [list, copy] { copy->setEnabled(!list->selectedItems().isEmpty()); });
    return copy;
}
