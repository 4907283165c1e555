#pragma once
// The main window's toolbar commands and page switching: the record commands act on the
// table of the page shown, "Print", "Help" and "Menu" open their windows, and a page
// change rearranges the toolbar. Also writes the comments close-up back into its contact.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class TClientTable;
class TLark1;
class TRecordPage;
class TTextVew1;

class TToolbar : public QObject {
    Q_OBJECT
public:
    // Made once the main window's toolbar and pages exist; connects the buttons, the page
    // change and the help menu items.
    explicit TToolbar(TLark1 &mainWindow);
    // A close-up window as it is made: it writes back and asks for help here.
    void ConnectCloseUp(TTextVew1 *closeUp);

    // Context menus (found on the pages, or made here when a page has none).
    QMenu *PopupMenu1 = nullptr;   // contact photo menu; last item mnuHelp
    QMenu *PopupMenu2 = nullptr;   // mnuHelp2 "Help": splitters of notes and letters, style list
    QMenu *PopupMenu3 = nullptr;   // planner item menu
    QAction *mnuHelp = nullptr;
    QAction *mnuHelp2 = nullptr;

    // Handlers.
    void TabControl1Change();
    void TAddBtnClick();
    void TEditBtnClick();
    void TDeleteBtnClick();
    void TPreviousBtnClick();
    void TNextBtnClick();
    void TPrntBtnClick();
    void HelpBtnClick();
    void TMenuBtnClick();
    void mnuHelpClick();

    // Writes the close-up's text into the contact with that ID (a contact deleted meanwhile
    // is an error); no ID: into the new contact of the page, or a new one when it is gone.
    void WriteBackComments(std::optional<int> contactId, const QString &text);
    // The main window closes: the close-up closes first and its text is posted.
    void MainWindowClosing();

    // The record page shown; none on the options page.
    TRecordPage *ShownRecordPage() const;

private:
    // The toolbar's command preamble: the focused field writes, then body runs guarded.
    void Command(const std::function<void()> &body);
    bool Ask(const QString &question);

    TLark1 &w;
};
