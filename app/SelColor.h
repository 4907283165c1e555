#pragma once
// The colour picker: one window for the whole run. Every showing sets CANCEL_FLG to
// True; "Select" sets it to False and closes. The panel keeps the colour it last showed.

#include "pages/SharedFlags.h"
#include "platform/ColorPanel.h"

#include <QDialog>
#include <optional>

class QPushButton;

class TSelColor1 : public QDialog {
    Q_OBJECT
public:
    explicit TSelColor1(SharedFlags &flags, QWidget *parent = nullptr);

    TColorPanel *ColorPanel1 = nullptr;
    QPushButton *SelectBtn = nullptr;   // "Select"
    QPushButton *ExitBtn = nullptr;     // "Close"

    int ShowModal() { return exec(); }

    void SelectBtnClick();
    void ExitBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    SharedFlags &flags;
};

// The colour protocol in one call: shows the picker modally and returns the chosen
// colour (ARGB) or nothing; CANCEL_FLG is False again afterwards.
std::optional<quint32> PickWithSelColor(TSelColor1 &picker, SharedFlags &flags);
