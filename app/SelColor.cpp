/*
 * A modal colour picker: a colour panel fills the window above a 40-high bar with "Select" at the
 * left and "Close" at the right. The shared CANCEL_FLG carries the answer. A real showing sets it,
 * only "Select" clears it before accepting, and PickWithSelColor reads the panel's colour after
 * exec returns, only when the flag is clear.
 */
#include "app/SelColor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TSelColor1::TSelColor1(SharedFlags &sharedFlags, QWidget *parent) : QDialog(parent), flags(sharedFlags)
{
    setObjectName(QStringLiteral("SelColor1"));
    setWindowTitle(QStringLiteral("Select Color"));
    resize(445, 279);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ColorPanel1 = new TColorPanel(this);
    ColorPanel1->setObjectName(QStringLiteral("ColorPanel1"));
    column->addWidget(ColorPanel1, 1);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setFixedHeight(40);
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(8, 0, 8, 0);
    SelectBtn = new QPushButton(QStringLiteral("Select"), bar);
    SelectBtn->setObjectName(QStringLiteral("SelectBtn"));
    ExitBtn = new QPushButton(QStringLiteral("Close"), bar);
    ExitBtn->setObjectName(QStringLiteral("ExitBtn"));
    buttons->addWidget(SelectBtn);
    buttons->addStretch();
    buttons->addWidget(ExitBtn);
    column->addWidget(bar);

    connect(SelectBtn, &QPushButton::clicked, this, &TSelColor1::SelectBtnClick);
    connect(ExitBtn, &QPushButton::clicked, this, &TSelColor1::ExitBtnClick);
}

void TSelColor1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A restore from minimised is spontaneous and leaves the flag alone, so only a new showing
    // starts a new choice.
    if (!event->spontaneous())
        flags.CANCEL_FLG = true;
}

void TSelColor1::SelectBtnClick()
{
    flags.CANCEL_FLG = false;
    accept();
}

void TSelColor1::ExitBtnClick() { reject(); }

std::optional<quint32> PickWithSelColor(TSelColor1 &picker, SharedFlags &flags)
{
    // Closing by "Close", Escape or the title bar never touches the flag, so it is still true from
    // showEvent and nothing is chosen.
    picker.ShowModal();
    std::optional<quint32> chosen;
    if (!flags.CANCEL_FLG)
        chosen = picker.ColorPanel1->Color();
    flags.CANCEL_FLG = false;
    return chosen;
}
