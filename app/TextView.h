#pragma once
// The comments close-up: a contact's comments in a large editor, read-only until "Edit".
// It remembers the contact it was opened for and, when it closes with a changed text,
// writes the text back into that contact (never into another one). Opened for the new
// contact of the page (not stored yet), it writes into that record: at the first change
// already, so the record holds typed text, and the contact's ID once it is stored.

#include "pages/SharedFlags.h"
#include "platform/FindMemo.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

class TTextVew1 : public QWidget {
    Q_OBJECT
public:
    // parent: the main window (the close-up is a window of its own that goes with it).
    explicit TTextVew1(SharedFlags &flags, QWidget *parent = nullptr);

signals:
    void HelpAsked();   // the help window is wanted (FRMMEMO_FLG is already set)

public:
    QPushButton *EditBtn = nullptr;   // "Edit" / "View"
    QPushButton *FindBtn = nullptr;   // "Find"
    QPushButton *HelpBtn = nullptr;   // "Help"
    TFindMemo *FindMemo1 = nullptr;
    TFindMemoDialog *FindMemoDialog1 = nullptr;

    // Writes a changed text into the contact with that ID (the main window's table); no ID:
    // into the new contact of the page.
    std::function<void(std::optional<int> contactId, const QString &text)> OnWriteBack;

    // Fills the editor with the comments of the contact (none: the new contact of the page)
    // and shows the window, not modal. A changed text still open is written back first;
    // opened again for the same contact, the window keeps the text it holds.
    void OpenFor(std::optional<int> contactId, const QString &comments);
    std::optional<int> ContactId() const { return contactId; }
    // The new contact the window was opened for has been stored with that ID.
    void NewContactStored(int contactId);
    // A changed text is written back now; the window stays as it is (a log-off).
    void WriteBackNow()
    {
        if (isVisible())
            writeBack();
    }
    bool TextChanged() const;

    void EditBtnClick();
    void FindBtnClick();
    void HelpBtnClick();

    static const FindDialogTexts &FindTexts();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void writeBack();
    SharedFlags &flags;
    std::optional<int> contactId;
    QString openedText;
    bool newRecordHolds = false;   // the new contact holds a text written at its first change
};
