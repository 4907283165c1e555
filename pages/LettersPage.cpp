#include "pages/LettersPage.h"

#include "pages/PageUtil.h"
#include "pages/Workspace.h"
#include "platform/DateEdit.h"
#include "platform/FieldBinding.h"
#include "platform/TableGrid.h"
#include "store/DateText.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

TLettersPage::TLettersPage(TWorkspace &workspace, QWidget *parent) : QWidget(parent), ws(workspace)
{
    setObjectName("TabLetters");
    TClientTable *t = &ws.ClientDataSet10;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Splitter2 = Named(new QSplitter(Qt::Vertical, this), "Splitter2");
    outer->addWidget(Splitter2);
    StringGrid2 = Named(new TableGrid(Splitter2), "StringGrid2");
    StringGrid2->SetTable(t);
    // Cells are edited through this page's own field bindings.
    StringGrid2->SetBindingRoot(this);
    auto *panel = Named(new QWidget(Splitter2), "Panel3");
    Splitter2->addWidget(StringGrid2);
    Splitter2->addWidget(panel);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 2);

    auto *g = new QGridLayout(panel);
    auto line = [&](const char *name, const char *field) {
        auto *e = Named(new QLineEdit(panel), name);
        FieldBinding::Bind(e, t, QString::fromLatin1(field), WriteMoment::OnLeaving);
        return e;
    };
    auto combo = [&](const char *name, const QStringList &items, bool editable) {
        auto *c = Named(new QComboBox(panel), name);
        c->setEditable(editable);
        if (editable)
            c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(items);
        return c;
    };

    // Left column: the letter itself.
    Edit42 = line("Edit42", "LetterName");
    AddCaption(g, 0, 0, "Letter Name:", Edit42);
    g->addWidget(Edit42, 0, 1);
    Edit14 = line("Edit14", "LetterDesc");
    AddCaption(g, 1, 0, "Letter Description:", Edit14);
    g->addWidget(Edit14, 1, 1);
    Memo2 = Named(new QPlainTextEdit(panel), "Memo2");
    Memo2->setToolTip("Enter or paste Letter Text Here.");
    Memo2->setAccessibleName("Letter Text");
    FieldBinding::Bind(Memo2, t, "LetterBody", WriteMoment::OnLeaving);
    g->addWidget(Memo2, 2, 0, 9, 2);

    // Right column: return address and letter parts.
    Edit43 = line("Edit43", "FrmLtrName");
    AddCaption(g, 0, 2, "LastName:", Edit43);
    g->addWidget(Edit43, 0, 3, 1, 3);
    Edit44 = line("Edit44", "FrmLtAName");
    AddCaption(g, 1, 2, "FirstName:", Edit44);
    g->addWidget(Edit44, 1, 3, 1, 3);
    Edit45 = line("Edit45", "FrmLtrAddress");
    AddCaption(g, 2, 2, "Address:", Edit45);
    g->addWidget(Edit45, 2, 3, 1, 3);
    Edit47 = line("Edit47", "FrmLtrCity");
    AddCaption(g, 3, 2, "City, State, Zip:", Edit47);
    g->addWidget(Edit47, 3, 3);
    Edit46 = line("Edit46", "FrmLtrState");
    Edit46->setAccessibleName("State");
    g->addWidget(Edit46, 3, 4);
    Edit48 = line("Edit48", "FrmLtrZip");
    Edit48->setAccessibleName("Zip");
    g->addWidget(Edit48, 3, 5);

    CMBSALTNFMT = combo("CMBSALTNFMT", {"Lastname, Firstname", "Firstname Lastname", "Salutation + Lastname"}, false);
    FieldBinding::Bind(CMBSALTNFMT, t, "frmLtrSalFmt", WriteMoment::AtOnce);
    AddCaption(g, 4, 2, "Salutation Format:", CMBSALTNFMT);
    g->addWidget(CMBSALTNFMT, 4, 3, 1, 3);
    CMBGRTCLN = combo("CMBGRTCLN", {"Dear", "Attention", "Grettings", "Welcome", "To Whom it may concern"}, false);
    CMBGRTCLN->setAccessibleName("Greeting");
    FieldBinding::Bind(CMBGRTCLN, t, "FrmLtrGrt", WriteMoment::AtOnce);
    g->addWidget(CMBGRTCLN, 5, 3, 1, 2);
    CMBSALPNC = combo("CMBSALPNC", {",", ":"}, false);
    CMBSALPNC->setAccessibleName("Punctuation");
    FieldBinding::Bind(CMBSALPNC, t, "FrmLtrPunc", WriteMoment::AtOnce);
    g->addWidget(CMBSALPNC, 5, 5);
    CMBCLOSE = combo("CMBCLOSE", {"Sincerely", "Regards", "Best Regards", "Yours Truly", "Thank you"}, true);
    CMBCLOSE->setToolTip("Select Closing");
    FieldBinding::Bind(CMBCLOSE, t, "FrmLtrClose", WriteMoment::OnLeaving);
    AddCaption(g, 6, 2, "Regards/Sincerely:", CMBCLOSE);
    g->addWidget(CMBCLOSE, 6, 3, 1, 3);
    Edit50 = line("Edit50", "FrmLtrSingtre");
    Edit50->setToolTip("Print Signiture");
    AddCaption(g, 7, 2, "Signature:", Edit50);
    g->addWidget(Edit50, 7, 3, 1, 3);

    DateEdit1x = Named(new DateEdit(panel), "DateEdit1x");
    AddCaption(g, 8, 2, "Letter Date:", DateEdit1x);
    g->addWidget(DateEdit1x, 8, 3, 1, 3);
    SPNINCHTOP = Named(new QDoubleSpinBox(panel), "SPNINCHTOP");
    SPNINCHTOP->setRange(0.0, 2.0);
    SPNINCHTOP->setSingleStep(0.1);
    SPNINCHTOP->setDecimals(1);
    SPNINCHTOP->setValue(1.0);
    SPNINCHTOP->setToolTip("Set Inches from top of page to start printing ");
    AddCaption(g, 9, 2, "Inches from Top:", SPNINCHTOP);
    g->addWidget(SPNINCHTOP, 9, 3);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 1);
    g->setRowStretch(10, 1);

    t->OnNewRecord = [this](TClientTable &) { ClientDataSet10NewRecord(); };
    t->BeforePost = [this](TClientTable &) { ClientDataSet10BeforePost(); };
}

void TLettersPage::FocusField(const QString &name)
{
    if (auto *w = findChild<QWidget *>(name))
        w->setFocus();
}

void TLettersPage::SelectFirstComboItems()
{
    CMBGRTCLN->setCurrentIndex(0);
    CMBCLOSE->setCurrentIndex(0);
    CMBSALPNC->setCurrentIndex(0);
    CMBSALTNFMT->setCurrentIndex(0);
}

void TLettersPage::ClientDataSet10NewRecord()
{
    TClientTable &t = ws.ClientDataSet10;
    const QString n = QString::number(ws.WKCOUNTER);
    t.Fields(1).SetAsString(QStringLiteral("New Letter") + n);
    t.Fields(2).SetAsString(QStringLiteral("New Letter ") + n + QStringLiteral(" Description"));
    t.Fields(15).SetAsString(datetext::NowText());
    SelectFirstComboItems();
}

void TLettersPage::ClientDataSet10BeforePost()
{
    ws.ClientDataSet10.Fields(16).SetAsDateTime(QDateTime::currentDateTime());
}

void TLettersPage::TSaveBtnClick()
{
    TClientTable &t = ws.ClientDataSet10;
    t.Post();
    t.SaveToFile();
}
