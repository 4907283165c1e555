#include "app/MessageWin.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

TMessageWin1::TMessageWin1(SharedFlags &sharedFlags, QWidget *mainWindow)
    : QDialog(nullptr), flags(sharedFlags)
{
    setObjectName(QStringLiteral("MessageWin1"));
    setWindowTitle(QStringLiteral("Message Window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedSize(330, 156);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    QFont f = Label1->font();
    f.setPointSize(14);
    Label1->setFont(f);
    Label1->setGeometry(16, 16, 297, 49);
    Label1->setText(flags.MESSAGEWIN_MSG);

    CornerButton1 = new QPushButton(QStringLiteral("Yes"), this);
    CornerButton1->setObjectName(QStringLiteral("CornerButton1"));
    CornerButton1->setGeometry(64, 116, 80, 22);
    CornerButton2 = new QPushButton(QStringLiteral("No"), this);
    CornerButton2->setObjectName(QStringLiteral("CornerButton2"));
    CornerButton2->setGeometry(186, 116, 80, 22);
    setAccessibleDescription(flags.MESSAGEWIN_MSG);

    connect(CornerButton1, &QPushButton::clicked, this, &TMessageWin1::CornerButton1Click);
    connect(CornerButton2, &QPushButton::clicked, this, &TMessageWin1::CornerButton2Click);

    if (mainWindow)
        move(mainWindow->pos());
    flags.CANCEL_FLG = true;
}

void TMessageWin1::CornerButton1Click()
{
    flags.CANCEL_FLG = false;
    accept();
}

void TMessageWin1::CornerButton2Click()
{
    flags.CANCEL_FLG = true;
    reject();
}

void TMessageWin1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CornerButton2->setDefault(true);
    CornerButton2->setFocus(Qt::OtherFocusReason);
}

bool AskMessageWin(SharedFlags &flags, QWidget *mainWindow, const QString &text)
{
    flags.MESSAGEWIN_MSG = text;
    auto *win = new TMessageWin1(flags, mainWindow);
    win->exec();   // frees the window when it closes
    const bool yes = !flags.CANCEL_FLG;
    flags.CANCEL_FLG = false;
    return yes;
}
