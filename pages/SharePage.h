#pragma once
// "Share" tab of the "Options" page: the LAN bar, the three selection trees and the
// cloud calendar panel; the routines that fill the trees and the return-address list.

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QModelIndex;
class QTreeView;
class QTableView;
class TShareListModel;
class TWorkspace;

class TSharePage : public QWidget {
    Q_OBJECT
public:
    TSharePage(TWorkspace &workspace, QWidget *parent = nullptr);

    QCheckBox *CHKALL = nullptr;
    QComboBox *CMBUSERS = nullptr;
    QPushButton *ConnectBtn = nullptr;
    QPushButton *SendBtn = nullptr;
    QLineEdit *Edit34 = nullptr;
    QSplitter *Splitter5 = nullptr;   // between the lists and the cloud panel
    QTabWidget *TabControl3 = nullptr;
    QTreeView *TreeView1 = nullptr;   // contacts
    QTreeView *TreeView2 = nullptr;   // schedules
    QTreeView *TreeView3 = nullptr;   // notes
    QWidget *Panel5 = nullptr;
    QPushButton *TGConnectBtn = nullptr;
    QComboBox *CMBCALNDRS = nullptr;
    QPushButton *ImportFileBtn = nullptr;
    QPushButton *ExportFileBtn = nullptr;
    QPushButton *DelGSchdBtn = nullptr;
    QTableView *CloudListView1 = nullptr;   // the cloud event list; its model is the cloud exchange's
    QLabel *Label29 = nullptr;              // progress line

    // The return-address list of the "Styles/Options" tab shows the contacts' entries.
    void SetReturnAddressList(QComboBox *list);

    // The window's resize: heights of the lists and the cloud panel, width of the event list.
    void ResizeSharePage(int windowWidth, int windowHeight);

    // The lists follow their tables by themselves (see the constructor); these rebuild them at
    // the moments the pages ask for, and leave the table on its first record.
    void LoadAddressLists();
    void LoadScheduleTree();
    void LoadNoteTree();

    // IDs of the checked entries, in list order.
    QList<int> CheckedContactIds() const;
    QList<int> CheckedScheduleIds() const;
    QList<int> CheckedNoteIds() const;
    // Checks or unchecks every entry of one list.
    void SetAllChecked(QAbstractItemView *list, bool checked);

    // The entries of a list (TreeView1-3) or of the return-address list.
    TShareListModel *ContactEntries = nullptr;
    TShareListModel *ScheduleEntries = nullptr;
    TShareListModel *NoteEntries = nullptr;
    TShareListModel *AddressEntries = nullptr;
    static TShareListModel *EntriesOf(const QAbstractItemView *list);
    // Tag (record ID) of an entry.
    static int Tag(const QModelIndex &entry);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    // The contacts list was rebuilt: the return-address list takes its entries.
    void ContactListRebuilt();
    TWorkspace &ws;
    QPointer<QComboBox> returnAddressList;
};
