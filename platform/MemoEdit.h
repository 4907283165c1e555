#pragma once
// A memo that stays quick with very long lines. The editor lays out each paragraph whole,
// at every change of its width, so a line of a megabyte would take seconds each time; such a
// line is held as several paragraphs ("soft breaks") that are no part of the text: Text()
// gives the text without them, and copying leaves them out. Setting a text costs time in
// proportion to its length, and Text() gives the text set without reading the editor again
// until the user changes it.

#include <QPlainTextEdit>
#include <vector>

class TMemoEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemoEdit(QWidget *parent = nullptr);

    // Lines longer than this are held in pieces of about kPiece characters.
    static constexpr int kLongLine = 16 * 1024;
    static constexpr int kPiece = 4 * 1024;

    // The text as the user typed it (without the soft breaks).
    QString Text() const;
    // Shows the text; the undo history starts anew (and stays off while soft breaks exist).
    void SetText(const QString &text);
    // Positions of the soft breaks in the editor's document, ascending.
    const std::vector<int> &SoftBreaks() const { return soft; }

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void DocumentChanged(int pos, int removed, int added);
    // The editor's text from..to with the soft breaks left out.
    QString Plain(int from, int to) const;
    std::vector<int> soft;
    bool setting = false;
    // The text as Text() gives it, while the editor holds it unchanged.
    mutable QString known;
    mutable bool knownValid = false;
};

// The text of a memo: a TMemoEdit's without its soft breaks, any other's as it holds it.
QString MemoText(const QPlainTextEdit *memo);
// Shows text in a memo (a TMemoEdit's long lines in pieces).
void SetMemoText(QPlainTextEdit *memo, const QString &text);
