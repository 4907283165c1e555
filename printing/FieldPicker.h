#pragma once
// A report's field picker: the available fields of its table, the chosen fields in print
// order, and the add, remove and clear arrows between them.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QGridLayout;
class QLabel;
class QListWidget;
class QToolButton;
class QWidget;

class TFieldPicker : public QObject {
    Q_OBJECT
public:
    // Object names of the picker's controls, in the window's naming.
    struct Names {
        const char *availableLabel, *chosenLabel, *available, *chosen;
        const char *addButton, *removeButton, *clearButton;
        const char *addImage, *removeImage, *clearImage;
    };
    // Builds the controls into rows 0 and 1 of grid on tab; availableCaption heads the
    // available list.
    TFieldPicker(QWidget *tab, QGridLayout *grid, const Names &names, const QString &availableCaption);

    QLabel *AvailableLabel = nullptr;
    QLabel *ChosenLabel = nullptr;
    QListWidget *Available = nullptr;
    QListWidget *Chosen = nullptr;
    QToolButton *AddButton = nullptr;
    QToolButton *RemoveButton = nullptr;
    QToolButton *ClearButton = nullptr;
    QLabel *AddImage = nullptr;
    QLabel *RemoveImage = nullptr;
    QLabel *ClearImage = nullptr;

    // Empties both lists and offers fields, the first one selected.
    void Offer(const QStringList &fields);
    // The selected available field joins the chosen ones, unless it is there already;
    // the selection moves on to the next field.
    void Add();
    // The selected chosen field leaves.
    void Remove();
    void Clear();
    // The field numbers of the chosen fields in order; an empty choice first takes every
    // available field.
    QVector<int> TakeChoice();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *Arrow(QWidget *tab, const char *buttonName, const char *imageName, int kind, QLabel *&image,
                       const QString &accessibleName);
};
