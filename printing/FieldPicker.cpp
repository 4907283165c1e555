/*
 * Builds a two-list field picker on a grid: the available list in column 0, the chosen list in
 * column 2, and three arrow buttons stacked between stretches in column 1. The buttons' clicks run
 * Add, Remove and Clear, which change only the chosen list. Offer refills the available list and
 * empties the chosen one. TakeChoice turns the chosen texts into row numbers of the available
 * list. Each arrow is a painted glyph in a label inside its button, and the picker filters the
 * buttons' enter and leave events to fade both between half and full opacity.
 */
#include "printing/FieldPicker.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

enum ArrowKind { AddArrow, RemoveArrow, ClearArrow };

// A 24 x 24 glyph of triangles with their tip at y 12 and their base from y 4 to 20. AddArrow's
// tip at x 19 and base at x 6 points right, and RemoveArrow's (5 and 18) points left. Any other
// kind draws two left-pointing triangles side by side, tips at 2 and 11.
QPixmap ArrowPixmap(int kind)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x50, 0x90));
    auto triangle = [&](qreal tip, qreal base) {
        QPainterPath path;
        path.moveTo(tip, 12);
        path.lineTo(base, 4);
        path.lineTo(base, 20);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (kind) {
    case AddArrow:
        triangle(19, 6);
        break;
    case RemoveArrow:
        triangle(5, 18);
        break;
    default:
        triangle(2, 12);
        triangle(11, 21);
        break;
    }
    return pm;
}

void SetOpacity(QWidget *w, qreal opacity)
{
    // Does nothing to a widget whose effect is not an opacity effect.
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect()))
        effect->setOpacity(opacity);
}

// An arrow's image at an opacity (its "opacity" property): the glyph drawn faded. An opacity
// effect of its own, inside its button's, would paint one device with two painters at once.
void SetImageOpacity(QLabel *image, qreal opacity)
{
    // The unfaded glyph is kept apart, so fades never compound: going to 0.5 and back to 1.0
    // restores the full glyph.
    const QPixmap glyph = image->property("glyph").value<QPixmap>();
    QPixmap faded(glyph.size());
    faded.fill(Qt::transparent);
    QPainter p(&faded);
    p.setOpacity(opacity);
    p.drawPixmap(0, 0, glyph);
    p.end();
    image->setPixmap(faded);
    image->setProperty("opacity", opacity);
}

QListWidget *FieldList(QWidget *tab, const char *name, const QString &accessibleName)
{
    auto *list = new QListWidget(tab);
    list->setObjectName(QString::fromLatin1(name));
    list->setAccessibleName(accessibleName);
    // Add and Remove act on one current item.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

QLabel *Caption(QWidget *tab, const char *name, const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text, tab);
    label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(buddy);
    return label;
}

}   // namespace

TFieldPicker::TFieldPicker(QWidget *tab, QGridLayout *grid, const Names &n, const QString &availableCaption) : QObject(tab)
{
    Available = FieldList(tab, n.available, availableCaption);
    Chosen = FieldList(tab, n.chosen, QStringLiteral("Selected Fields to Print"));
    // The list is the caption's buddy, so the caption's shortcut focuses the list; the lists are
    // therefore made first.
    AvailableLabel = Caption(tab, n.availableLabel, availableCaption, Available);
    ChosenLabel = Caption(tab, n.chosenLabel, QStringLiteral("Selected Fields to Print"), Chosen);
    AddButton = Arrow(tab, n.addButton, n.addImage, AddArrow, AddImage, QStringLiteral("Add the selected field"));
    RemoveButton =
        Arrow(tab, n.removeButton, n.removeImage, RemoveArrow, RemoveImage, QStringLiteral("Remove the selected field"));
    ClearButton = Arrow(tab, n.clearButton, n.clearImage, ClearArrow, ClearImage, QStringLiteral("Remove every field"));

    auto *arrows = new QVBoxLayout;
    arrows->addStretch(1);
    for (QToolButton *b : {AddButton, RemoveButton, ClearButton})
        arrows->addWidget(b);
    arrows->addStretch(1);
    grid->addWidget(AvailableLabel, 0, 0);
    grid->addWidget(ChosenLabel, 0, 2);
    grid->addWidget(Available, 1, 0);
    grid->addLayout(arrows, 1, 1);
    grid->addWidget(Chosen, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    connect(AddButton, &QToolButton::clicked, this, &TFieldPicker::Add);
    connect(RemoveButton, &QToolButton::clicked, this, &TFieldPicker::Remove);
    connect(ClearButton, &QToolButton::clicked, this, &TFieldPicker::Clear);
}

// Sets image to the label it makes. The 32 x 32 button less its 4-pixel margins leaves 24 x 24,
// the glyph's size.
QToolButton *TFieldPicker::Arrow(QWidget *tab, const char *buttonName, const char *imageName, int kind, QLabel *&image,
                                 const QString &accessibleName)
{
    auto *button = new QToolButton(tab);
    button->setObjectName(QString::fromLatin1(buttonName));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setFixedSize(32, 32);
    auto *layout = new QVBoxLayout(button);
    layout->setContentsMargins(4, 4, 4, 4);
    image = new QLabel(button);
    image->setObjectName(QString::fromLatin1(imageName));
    image->setProperty("glyph", ArrowPixmap(kind));
    // Starts at 0.5, matching the button's effect below and the opacity that Leave restores.
    SetImageOpacity(image, 0.5);
    image->setAlignment(Qt::AlignCenter);
    // A click on the image is a click on its button.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(image);
    auto *effect = new QGraphicsOpacityEffect(button);
    effect->setOpacity(0.5);
    button->setGraphicsEffect(effect);
    // Lets eventFilter see the button's Enter and Leave.
    button->installEventFilter(this);
    return button;
}

bool TFieldPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        if (auto *button = qobject_cast<QToolButton *>(watched)) {
            // Enter brings button and glyph to full opacity, and Leave returns them to half.
            const qreal opacity = event->type() == QEvent::Enter ? 1.0 : 0.5;
            SetOpacity(button, opacity);
            // The first label child, which is the image that Arrow put there.
            if (auto *image = button->findChild<QLabel *>())
                SetImageOpacity(image, opacity);
        }
    }
    // The base class lets every event through, so hovering still reaches the button.
    return QObject::eventFilter(watched, event);
}

void TFieldPicker::Offer(const QStringList &fields)
{
    Available->clear();
    Chosen->clear();
    Available->addItems(fields);
    // An empty field list leaves nothing selected, so Add does nothing.
    if (Available->count() > 0)
        Available->setCurrentRow(0);
}

void TFieldPicker::Add()
{
    QListWidgetItem *item = Available->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString text = item->text();
    // A field already chosen (exact, case-sensitive text) is not added again, and the selection
    // then stays where it is.
    if (!Chosen->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        return;
    Chosen->addItem(text);
    const int row = Available->row(item);
    // With 3 fields and row 2 current, row 3 is not below the count, so the last field stays
    // current.
    if (row + 1 < Available->count())
        Available->setCurrentRow(row + 1);
}

void TFieldPicker::Remove()
{
    QListWidgetItem *item = Chosen->currentItem();
    if (!item || !item->isSelected())
        return;
    // takeItem only detaches the item, so it is deleted here.
    delete Chosen->takeItem(Chosen->row(item));
}

void TFieldPicker::Clear() { Chosen->clear(); }

QVector<int> TFieldPicker::TakeChoice()
{
    // The chosen list shows every available field after this call.
    if (Chosen->count() == 0) {
        for (int i = 0; i < Available->count(); ++i)
            Chosen->addItem(Available->item(i)->text());
    }
    // Each chosen text maps to the first available row with that text, and stays 0 if none
    // matches. With fields Name, City and Zip and a choice of Zip and Name, the result is {2, 0}.
    QVector<int> fields(Chosen->count(), 0);
    for (int i = 0; i < Chosen->count(); ++i) {
        const QString text = Chosen->item(i)->text();
        for (int j = 0; j < Available->count(); ++j) {
            if (Available->item(j)->text() == text) {
                fields[i] = j;
                break;
            }
        }
    }
    return fields;
}
