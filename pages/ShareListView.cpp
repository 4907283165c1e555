/*
 * Makes TShareListView readable by screen readers: a factory, installed once by the view's
 * constructor, gives each such view a list interface, and the list makes one interface per row
 * when a reader first asks for it. An entry interface holds a persistent model index and reads its
 * name, bounds and state from the model, and its toggle action flips the check through setData.
 * The list caches the ids of the entries it made by row, drops them all when rows are reset,
 * inserted, removed or moved or the layout changes, and reports check changes for the cached
 * entries a dataChanged covers.
 */
#include "pages/ShareListView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <memory>

namespace {

// One entry of the list, as a screen reader sees it.
class TShareEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The persistent index follows its row through moves; once the row is removed it turns
    // invalid, and so does the interface.
    TShareEntryAccessible(QAbstractItemView *v, const QModelIndex &i) : view(v), index(i) {}

    int Row() const { return index.isValid() ? index.row() : -1; }

    bool isValid() const override { return view && index.isValid(); }
    // The entry has no QObject of its own and is reached only through the list.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return view ? view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return view ? QAccessible::queryAccessibleInterface(view) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        // Only the name is given: the display text without surrounding whitespace.
        return index.data(Qt::DisplayRole).toString().trimmed();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = view->visualRect(index);
        // visualRect is in viewport coordinates, while a reader takes screen coordinates, so the
        // rect is moved by the viewport's global origin.
        return r.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid())
            return st;
        const Qt::ItemFlags f = index.flags();
        st.disabled = !(f & Qt::ItemIsEnabled);
        st.selectable = st.focusable = bool(f & Qt::ItemIsSelectable);
        st.selected = view->selectionModel() && view->selectionModel()->isSelected(index);
        st.focused = view->hasFocus() && view->currentIndex() == index;
        const QVariant check = index.data(Qt::CheckStateRole);
        // An entry is checkable only when its flags allow it and the model gives a check state.
        st.checkable = (f & Qt::ItemIsUserCheckable) && check.isValid();
        st.checked = check.isValid() && check.toInt() == Qt::Checked;
        // An entry scrolled out of the viewport is marked invisible.
        st.invisible = !view->visualRect(index).intersects(view->viewport()->rect());
        return st;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    // Only checkable entries offer the toggle action.
    QStringList actionNames() const override { return state().checkable ? QStringList{toggleAction()} : QStringList(); }
    void doAction(const QString &name) override
    {
        if (name != toggleAction() || !state().checkable)
            return;
        // Reads the current state and writes its opposite; the model's dataChanged then reaches
        // the list's watch.
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        view->model()->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QAbstractItemView> view;
    QPersistentModelIndex index;
};

// The list: its entries are its children, one per row, made when first asked for.
class TShareListAccessible : public QAccessibleWidget {
public:
    explicit TShareListAccessible(QAbstractItemView *v) : QAccessibleWidget(v, QAccessible::List), view(v) {}
    // Deleting the list deletes the entries it made and drops its watch.
    ~TShareListAccessible() override { Forget(); }

    int childCount() const override
    {
        // child calls childCount, so any query starts watching the view's current model, and a
        // view given another model is watched anew.
        Watch();
        return view && view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
    }
    QAccessibleInterface *child(int i) const override
    {
        if (i < 0 || i >= childCount())
            return nullptr;
        // A cached id whose interface has been deleted meanwhile gives null, and a new entry is
        // made.
        if (const auto it = ids.constFind(i); it != ids.constEnd())
            if (QAccessibleInterface *known = QAccessible::accessibleInterface(*it))
                return known;
        auto *entry = new TShareEntryAccessible(view, view->model()->index(i, 0, view->rootIndex()));
        // A registered interface is kept by QAccessible until deleteAccessibleInterface removes
        // it.
        ids.insert(i, QAccessible::registerAccessibleInterface(entry));
        return entry;
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        const auto *entry = dynamic_cast<const TShareEntryAccessible *>(c);
        // The row comes from the entry's persistent index, so it stays right after moves; any
        // other kind of interface gives -1.
        return entry ? entry->Row() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!view)
            return nullptr;
        // The point comes in screen coordinates, and indexAt takes viewport ones.
        const QModelIndex at = view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        if (view && view->hasFocus() && view->currentIndex().isValid())
            return child(view->currentIndex().row());
        // Without focus on a valid current row, the widget's default applies.
        return QAccessibleWidget::focusChild();
    }

private:
    // Entries are made again after rows come or go; a change of checks is told for the
    // entries a reader has asked for.
    void Watch() const
    {
        QAbstractItemModel *model = view ? view->model() : nullptr;
        // The same model is already watched; a view without a model stays unwatched.
        if (model == watched)
            return;
        Forget();
        watched = model;
        if (!model)
            return;
        // Every connection uses watcher as its context, so resetting it disconnects them all at
        // once.
        watcher = std::make_unique<QObject>();
        // Row changes keep the watch and drop only the entries, whose cached rows may no longer
        // match.
        const auto forget = [this] { Forget(false); };
        QObject::connect(model, &QAbstractItemModel::modelReset, watcher.get(), forget);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, watcher.get(), forget);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, watcher.get(), forget);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, watcher.get(), forget);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, watcher.get(), forget);
        QObject::connect(model, &QAbstractItemModel::dataChanged, watcher.get(),
                         [this](const QModelIndex &top, const QModelIndex &bottom, const QList<int> &roles) {
                             // An empty roles list means that any role may have changed.
                             if (!QAccessible::isActive() || (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)))
                                 return;
                             QAccessible::State checked;
                             checked.checked = true;
                             for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
                                 // Only entries made for rows in the changed range get the event;
                                 // with top 3 and bottom 5 those are cached rows 3, 4 and 5.
                                 if (it.key() < top.row() || it.key() > bottom.row())
                                     continue;
                                 if (QAccessibleInterface *entry = QAccessible::accessibleInterface(it.value())) {
                                     QAccessibleStateChangeEvent event(entry, checked);
                                     QAccessible::updateAccessibility(&event);
                                 }
                             }
                         });
    }
    // Drops the entries made so far (and, unless only the rows changed, the watch).
    void Forget(bool all = true) const
    {
        // The hash is taken out and left empty before the deletions; ids whose interfaces are
        // already gone are skipped.
        const QHash<int, QAccessible::Id> made = std::exchange(ids, {});
        for (QAccessible::Id id : made)
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        if (all) {
            watcher.reset();
            watched = nullptr;
        }
    }

    QPointer<QAbstractItemView> view;
    mutable QHash<int, QAccessible::Id> ids;
    mutable QPointer<QAbstractItemModel> watched;
    mutable std::unique_ptr<QObject> watcher;
};

QAccessibleInterface *ShareListFactory(const QString &className, QObject *object)
{
    // QAccessible asks factories with each class name along an object's class chain, so any
    // subclass of TShareListView gets this interface too; every other object gets nullptr and goes
    // to other factories.
    if (className == QLatin1String("TShareListView") && object && object->isWidgetType())
        return new TShareListAccessible(static_cast<TShareListView *>(object));
    return nullptr;
}

}   // namespace

TShareListView::TShareListView(QWidget *parent) : TListTreeView(parent)
{
    // The static local runs the install once per process, however many views are made.
    static const bool installed = [] {
        QAccessible::installFactory(ShareListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
