#include "printing/PrntPrmpt.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TPrntPrmpt1::TPrntPrmpt1(TWorkspace &workspace, QWidget *parent) : QWidget(parent, Qt::Window), ws(workspace)
{
    setObjectName("PrntPrmpt1");
    setWindowTitle("Print Addresses, Schedules or Notes");
    resize(376, 452);
    if (parent)
        move(parent->pos());
    auto *v = new QVBoxLayout(this);
    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName("TabControl1");
    auto tab = [&](const char *name, const QString &caption) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        TabControl1->addTab(w, caption);
        return w;
    };
    TabItem1 = tab("TabItem1", "Addresses");
    TabItem2 = tab("TabItem2", "Schedules");
    TabItem3 = tab("TabItem3", "Notes");
    TabItem4 = tab("TabItem4", "Letters");
    TabItem5 = tab("TabItem5", "Labels");
    v->addWidget(TabControl1, 1);
    auto *buttons = new QHBoxLayout;
    OKBtn = new QPushButton("Print", this);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    HelpBtn = new QPushButton("Help", this);
    HelpBtn->setObjectName("HelpBtn");
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    v->addLayout(buttons);
}
