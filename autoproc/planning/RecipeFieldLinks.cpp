/*
 * Ties edits, check boxes and combo boxes to fields of the recipe table in both directions.
 * Signals from the table model run Refresh, which shows the current record in every bound control;
 * a change in a control runs Write, which checks it and stores it in the field. The refreshing_
 * flag separates the two directions, so that showing a value does not store it and storing one
 * does not redraw the controls. Bind comes first, as ranges and new field names apply to controls
 * already bound.
 */
#include "autoproc/planning/RecipeFieldLinks.h"

#include <cmath>
#include <exception>

#include "foundation/numeric/CheckedNumber.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/StdCtrls.h"

namespace recipefieldlinks
{
// The text of an edit as a value of the field's type; invalid when it is none.
QVariant valueOf(const TField& f, const QString& text)
{
    const QString t = text.trimmed();
    if (f.IsInteger()) {
        // The table checks the value against the field's own width.
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    switch (f.DataType()) {
    case TFieldType::ftFloat: {
        bool ok = false;
        const double v = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok && std::isfinite(v) ? QVariant(v) : QVariant();
    }
    case TFieldType::ftBoolean:
        return QVariant(t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
    default:
        return QVariant(text);
    }
}
} // namespace recipefieldlinks

RecipeFieldLinks::RecipeFieldLinks(QObject* parent)
    : QObject(parent)
{
}

void RecipeFieldLinks::SetSource(TableModel* source)
{
    // The old source's signals are cut first, or it would go on refreshing the controls. Nothing
    // is shown yet: the controls change at the next signal or Refresh call.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    source_ = source;
    if (!source_)
        return;
    const auto refresh = [this] { Refresh(); };
    connections_.push_back(connect(source_, &QAbstractItemModel::modelReset, this, refresh));
    connections_.push_back(connect(source_, &QAbstractItemModel::dataChanged, this, refresh));
    connections_.push_back(connect(source_, &TableModel::currentRowChanged, this, refresh));
}

Table* RecipeFieldLinks::RecipeTable() const
{
    return source_ ? source_->GetTable() : nullptr;
}

void RecipeFieldLinks::Bind(TEdit* edit, const char* field, const char* floatFormat)
{
    // The last value is the control's kind, by which show and Write choose their cast: 0 edit, 1
    // check box, 2 combo box. The handler already set on the control is kept and runs after the
    // value was written. It captures this object, which must therefore live as long as the control
    // can report changes.
    links_.push_back({ edit, QLatin1String(field), floatFormat, 0 });
    const auto previous = edit->OnChange;
    edit->OnChange = [this, edit, previous](QObject* s) {
        Write(edit);
        if (previous)
            previous(s);
    };
}

void RecipeFieldLinks::Bind(TCheckBox* box, const char* field)
{
    links_.push_back({ box, QLatin1String(field), nullptr, 1 });
    const auto previous = box->OnClick;
    box->OnClick = [this, box, previous](QObject* s) {
        Write(box);
        if (previous)
            previous(s);
    };
}

void RecipeFieldLinks::Bind(TComboBox* combo, const char* field)
{
    links_.push_back({ combo, QLatin1String(field), nullptr, 2 });
    const auto previous = combo->OnChange;
    combo->OnChange = [this, combo, previous](QObject* s) {
        Write(combo);
        if (previous)
            previous(s);
    };
}

void RecipeFieldLinks::Rebind(QWidget* control, const char* field)
{
    if (Link* l = find(control)) {
        l->field = QLatin1String(field);
        if (Table* t = RecipeTable(); t && t->Active() && !t->IsEmpty()) {
            // Showing the new field's value fires the control's change handler; the flag keeps
            // Write from storing it.
            refreshing_ = true;
            show(*l, *t);
            refreshing_ = false;
        }
    }
}

QString RecipeFieldLinks::FieldOf(const QWidget* control) const
{
    for (const Link& l : links_)
        if (l.control == control)
            return l.field;
    return {};
}

RecipeFieldLinks::Link* RecipeFieldLinks::find(const QWidget* control)
{
    for (Link& l : links_)
        if (l.control == control)
            return &l;
    return nullptr;
}

const RecipeFieldLinks::Link* RecipeFieldLinks::find(const QWidget* control) const
{
    for (const Link& l : links_)
        if (l.control == control)
            return &l;
    return nullptr;
}

void RecipeFieldLinks::SetRange(TEdit* edit, const QString& caption, double lo, double hi)
{
    if (Link* l = find(edit)) {
        l->caption = caption;
        l->lo = lo;
        l->hi = hi;
    }
}

bool RecipeFieldLinks::CheckValue(const TEdit* edit, QString& message) const
{
    const Link* l = find(edit);
    // A caption is what turns checking on, so edits without SetRange pass with whatever text they
    // hold.
    if (!l || l->caption.isEmpty())
        return true;
    Table* t = RecipeTable();
    const TField* f = t && t->Active() ? t->FindField(l->field) : nullptr;
    // An old recipe's empty field shows empty and stays so.
    if (f && f->IsNull() && edit->text().trimmed().isEmpty())
        return true;
    const bool whole = f && f->DataType() != TFieldType::ftFloat;
    double v = 0.0;
    return TryFieldValue(l->caption, edit->text(), l->lo, l->hi, v, message, whole);
}

std::vector<TEdit*> RecipeFieldLinks::RangedEdits() const
{
    std::vector<TEdit*> out;
    for (const Link& l : links_)
        if (!l.caption.isEmpty() && l.control)
            out.push_back(static_cast<TEdit*>(l.control.data()));
    return out;
}

void RecipeFieldLinks::show(Link& l, Table& t)
{
    const TField* f = t.FindField(l.field);
    if (!f || !l.control)
        return;
    switch (l.kind) {
    case 0: {
        auto* e = static_cast<TEdit*>(l.control.data());
        QString text;
        if (!f->IsNull()) {
            if (f->DataType() == TFieldType::ftFloat) {
                // A text the operator is typing that already means the value stays.
                const QVariant typed = recipefieldlinks::valueOf(*f, e->text());
                // With 1.5 stored, a typed "1.50" is left as it is, so reformatting does not
                // disturb the operator's typing.
                if (typed.isValid() && typed.toDouble() == f->AsFloat())
                    return;
                text = l.floatFormat ? QString::asprintf(l.floatFormat, f->AsFloat()) : FloatToStr(f->AsFloat());
            } else {
                text = f->AsString();
            }
        }
        if (e->text() != text)
            e->setText(text);
        break;
    }
    case 1:
        static_cast<TCheckBox*>(l.control.data())->setChecked(!f->IsNull() && f->AsBoolean());
        break;
    default: {
        auto* c = static_cast<TComboBox*>(l.control.data());
        const QString text = f->IsNull() ? QString() : f->AsString();
        // A stored text missing from the list gives -1, which shows no selection and leaves the
        // field unchanged.
        c->setItemIndex(c->Items().indexOf(text));
        break;
    }
    }
}

void RecipeFieldLinks::Refresh()
{
    Table* t = RecipeTable();
    if (!t || !t->Active() || t->IsEmpty() || refreshing_)
        return;
    refreshing_ = true;
    for (Link& l : links_)
        show(l, *t);
    refreshing_ = false;
}

void RecipeFieldLinks::Write(QWidget* control)
{
    Link* l = find(control);
    Table* t = RecipeTable();
    // Changes that come from show, or arrive while no record is there, are not the operator's
    // input and are dropped.
    if (refreshing_ || !l || !t || !t->Active() || t->IsEmpty())
        return;
    TField* f = t->FindField(l->field);
    if (!f)
        return;
    QVariant v;
    switch (l->kind) {
    case 0: {
        // A number outside its field's range stays out of the recipe; the
        // page's Next names it.
        QString refused;
        if (!CheckValue(static_cast<TEdit*>(control), refused))
            return;
        v = recipefieldlinks::valueOf(*f, static_cast<TEdit*>(control)->text());
        break;
    }
    case 1:
        v = static_cast<TCheckBox*>(control)->isChecked();
        break;
    default:
        v = recipefieldlinks::valueOf(*f, static_cast<TComboBox*>(control)->Text());
        break;
    }
    if (!v.isValid())
        return;
    // In browse state this change is an edit of its own, opened and posted here. If somebody has
    // the record open already, as when several values are stored as one change, the value just
    // joins that edit and its owner posts it.
    const bool ownEdit = t->State() == TDataSetState::dsBrowse;
    // An unchanged value is not posted again, which avoids needless table signals; a null field is
    // written even when the new value might compare equal.
    if (!ownEdit || f->IsNull() || f->Value() != v) {
        refreshing_ = true;
        try {
            if (ownEdit)
                t->Edit();
            f->SetValue(v);
            if (ownEdit)
                t->Post();
        } catch (const std::exception& e) {
            // A control's change comes from the event loop: the refusal is told, not thrown through Qt.
            refreshing_ = false;
            // Just an edit opened here is cancelled; one opened by a caller stays open with its
            // other values.
            if (ownEdit && t->State() != TDataSetState::dsBrowse)
                t->Cancel();
            MessageDlg(QString::fromStdString(e.what()), TMsgDlgType::mtError, mbOK);
            return;
        }
        refreshing_ = false;
    }
}
