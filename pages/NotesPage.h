#pragma once
// "Notes" page: the notes grid, the bound fields of the current note, its picture,
// the notes record rules and the page's "Save".

#include "pages/RecordPage.h"
#include "store/ClientTable.h"

#include <QImage>
#include <QList>
#include <QWidget>
#include <memory>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class TableGrid;
class TPictureControl;
class TWorkspace;

class TNotesPage : public QWidget, public TRecordPage {
    Q_OBJECT
public:
    TNotesPage(TWorkspace &workspace, QWidget *parent = nullptr);

    TableGrid *StringGrid4 = nullptr;
    QSplitter *Splitter4 = nullptr;
    QWidget *Panel2 = nullptr;
    QLineEdit *Edit12 = nullptr;       // NoteName
    QLineEdit *Edit13 = nullptr;       // NoteDescription
    QPlainTextEdit *Memo3 = nullptr;   // Note
    QLineEdit *Edit19 = nullptr;       // URL1
    QLineEdit *Edit20 = nullptr;       // URL2
    QLineEdit *Edit21 = nullptr;       // URL3
    QLabel *Label26 = nullptr;
    QLabel *Label27 = nullptr;
    QLabel *Label28 = nullptr;
    TPictureControl *Image1 = nullptr;
    QPushButton *OpenPhtBtn2 = nullptr;
    QPushButton *ViewPhtBtn2 = nullptr;
    QLabel *Label12 = nullptr;   // LastUpdated

    // Picture: load (double click of Image1, "Open"), view large.
    void Image1DblClick();
    void ViewPhtBtn2Click();
    // Web addresses: double click completes the field's text and opens it in the browser.
    void Edit19DblClick();
    void Edit20DblClick();
    void Edit21DblClick();
    void ShellOpenURL(const QString &address);
    // The completed text of a web-address field: ".com" after a text without a dot,
    // "http://" before one that begins with neither "http" nor "www" (any case).
    static QString CompletedWebAddress(const QString &text);

    void ClientDataSet3NewRecord();
    void ClientDataSet3BeforePost();
    // The toolbar's record commands on this page.
    TClientTable &Table() const override;
    void AddRecord() override;
    void EditRecord() override;
    void FocusFirstField() override;
    void TSaveBtnClick() override;
    TPrintTopic PrintTopic() const override { return TPrintTopic::Notes; }
    int HelpTopic() const override { return 4; }
    QString DeleteQuestion() const override;
    // Shows the picture of the current note; runs when the current record changes.
    void Edit12Change();
    void FocusField(const QString &name);

    // The window's resize: the panel under the grid gets its height, its controls their places.
    void ResizeNotePanel();
    // The window's show: the time of the last change closer under the last web address.
    void ShowPlacement();

signals:
    // Windows and lines of the main window that the page uses.
    void PhotoViewAsked(const QImage &picture);
    void StatusShown(const QString &text);   // for the status bar's result line
    // Takes the text off the result line when the line still shows it.
    void StatusWithdrawn(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void RecordDeleted() override;

private:
    std::unique_ptr<TRecordRules> rules;   // the page's record rules on its table
    void OpenWebField(QLineEdit *field);
    void RefuseAddress(const QString &text);
    void PlaceNoteControls();
    QList<QLabel *> captions;   // of the name, the description and the note
    QLabel *memoCaption = nullptr;
    void ShowPictureIfMoved();
    TWorkspace &ws;
    QString shownKey;
    QString refusalShown;   // the refusal of an address last put on the result line
};
