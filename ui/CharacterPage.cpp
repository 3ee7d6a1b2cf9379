/*
 * Creates the controls of one character page from the layout table and wraps each control that
 * shows a field in a FieldBox, which hides whether it is a text box, a list or a pair of radio
 * buttons. Loading passes each field's shown value from the open state to its box and then records
 * what the controls display. Saving walks the fields in their own save order and collects an edit
 * from each box. The recorded text is what edited() compares with, so showCharacter must run
 * before its answer means a change by the player.
 */
#include "ui/CharacterPage.h"

#include "layout/FieldWords.h"
#include "layout/QuickActions.h"
#include "layout/ValueRules.h"
#include "ui/CharacterPageLayout.h"
#include "ui/toolkit/Desktop.h"
#include "ui/toolkit/FlatControls.h"

#include <QLabel>
#include <QValidator>

// A field's control, as the field is shown: a text box, a list box, or the two row buttons.
class CharacterPage::FieldBox {
public:
    // The control is only pointed to: its Qt parent deletes it, not the box.
    FieldBox(Field field, QWidget* control) : field_(field), control_(control) {}
    virtual ~FieldBox() = default;
    FieldBox(const FieldBox&) = delete;
    FieldBox& operator=(const FieldBox&) = delete;

    Field field() const { return field_; }
    QWidget* control() const { return control_; }

    virtual void show(const ShownField& shown) = 0;
    // The value as the player left it, for the open state to check and store.
    virtual ShownEdit edit(int page) const = 0;
    // What the control shows, as one text that differs whenever the value differs.
    virtual QString state() const = 0;

    // Call this only after show(). Until the first call read_ is empty, so a box showing anything,
    // such as the row's "front", counts as changed.
    void remember() { read_ = state(); }
    bool changed() const { return state() != read_; }

private:
    Field field_;
    QWidget* control_;
    QString read_; // what it showed as the file was last read
};

namespace {

class TextBox final : public CharacterPage::FieldBox {
public:
    TextBox(Field field, QLineEdit* edit) : FieldBox(field, edit), edit_(edit) {}
    void show(const ShownField& shown) override {
        // A name's glyphs are of one byte each in the game's own table, Latin-1 here.
        edit_->setText(field() == Field::Name ? QString::fromLatin1(shown.text)
                                              : QString::fromStdString(shown.text));
    }
    ShownEdit edit(int page) const override { return {page, field(), edit_->text().toStdString()}; }
    QString state() const override { return edit_->text(); }

private:
    QLineEdit* edit_;
};

// The position of the entry a box shows: the selected one when its text still matches, else the
// first entry of that text (a name can stand twice); -1 for text that is no entry.
int EntryPosition(const QComboBox* box) {
    // In an editable box the current text may be typed and differ from the selected entry, so the
    // two are compared. With the entries "A", "B", "A" and the last one selected this gives 2,
    // where a search by text alone would give 0.
    const QString text = box->currentText();
    if (box->currentIndex() >= 0 && box->itemText(box->currentIndex()) == text) {
        return box->currentIndex();
    }
    return box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

class ListBox final : public CharacterPage::FieldBox {
public:
    ListBox(Field field, QComboBox* box) : FieldBox(field, box), box_(box) {}
    void show(const ShownField& shown) override { box_->setCurrentIndex(shown.entry); }
    ShownEdit edit(int page) const override {
        ShownEdit edit{page, field(), box_->currentText().toStdString()};
        if (box_->currentIndex() >= 0) {
            edit.entry = EntryPosition(box_);
        }
        return edit;
    }
    QString state() const override {
        // The index tells apart entries of the same name, as in "0 A" and "2 A", and the text
        // catches typing that leaves the index as it was.
        return QString::number(box_->currentIndex()) + QLatin1Char(' ') + box_->currentText();
    }

private:
    QComboBox* box_;
};

class RowChoice final : public CharacterPage::FieldBox {
public:
    // The front button is passed on as the control of the field, so focusField(Field::Row) goes to
    // it even while the back button is checked.
    RowChoice(QRadioButton* front, QRadioButton* back)
        : FieldBox(Field::Row, front), front_(front), back_(back) {}
    // Any text other than "back" selects the front row. Checking one button clears the other,
    // because both are children of the same group box.
    void show(const ShownField& shown) override {
        (shown.text == "back" ? back_ : front_)->setChecked(true);
    }
    ShownEdit edit(int page) const override {
        return {page, field(), front_->isChecked() ? "front" : "back"};
    }
    QString state() const override {
        return front_->isChecked() ? QStringLiteral("front") : QStringLiteral("back");
    }

private:
    QRadioButton* front_;
    QRadioButton* back_;
};

// Lets the player type into a name only characters that the game has a glyph for.
class GlyphValidator : public QValidator {
public:
    // The table is held by reference and has to outlive the validator.
    GlyphValidator(const GlyphTable& table, QObject* parent) : QValidator(parent), table_(table) {}

    // There is no Intermediate answer: a single character without a glyph makes the whole input
    // Invalid, so the line edit refuses that keystroke or paste.
    State validate(QString& input, int&) const override {
        for (const std::string& ch : SplitCharacters(input.toStdString())) {
            if (!HasGlyphCode(ch, table_)) {
                return Invalid;
            }
        }
        return Acceptable;
    }

private:
    const GlyphTable& table_;
};

// Creates the widget but neither names nor places it; createControls does that and uses the result
// unchecked, so a new ControlKind needs its own case here.
QWidget* CreateControl(const PageControlLayout& layout, QWidget* parent,
                       const CharacterPage::Shared& lists) {
    const QString caption = QString::fromLatin1(layout.caption);
    switch (layout.kind) {
    case ControlKind::Label:
        return new QLabel(caption, parent);
    case ControlKind::Edit: {
        auto* edit = new TFlatEdit(parent);
        // The typing limit belongs to the field, which is found through the control's role.
        if (const auto field = FieldOfRole(layout.role)) {
            edit->setTypingLimit(WordsOf(*field).typingLimit);
        }
        return edit;
    }
    case ControlKind::JobBox: {
        auto* box = new TFlatComboBox(parent, true, lists.jobs);
        // The text comes from entry 0 of the job model; the caption in the layout table is not
        // used for this kind.
        box->setCurrentIndex(0);
        return box;
    }
    case ControlKind::ItemBox: {
        auto* box = new TFlatComboBox(parent, true, lists.items);
        // Clearing the selection comes first, since a change of index rewrites the edit text. The
        // caption then shows as text with no entry selected.
        box->setCurrentIndex(-1);
        box->setEditText(caption);
        return box;
    }
    case ControlKind::Button:
        return new TFlatButton(caption, parent);
    case ControlKind::Group:
        return new TFlatGroupBox(caption, parent);
    case ControlKind::Radio:
        return new TFlatRadioButton(caption, parent);
    }
    return nullptr;
}

void Place(QWidget* control, const PageControlLayout& layout) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // Labels are placed without their layout width, unlike the other controls.
        PlaceLabel(label, layout.left, layout.top, layout.height);
    } else {
        control->setGeometry(layout.left, layout.top, layout.width, layout.height);
    }
}

} // namespace

CharacterPage::CharacterPage(int page, const Shared& shared, QWidget* parent)
    : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("tabCharacter") + QString::number(page));
    createControls(shared);
}

// Defined here because the header only declares FieldBox, and destroying the unique_ptr elements
// needs the complete class.
CharacterPage::~CharacterPage() = default;

void CharacterPage::createControls(const Shared& shared) {
    for (const PageControlLayout& layout : PageControls()) {
        // Radio buttons look up their group among the controls made so far, so "groRow" must come
        // before them in the layout table. Their coordinates, such as 8, 16, are relative to that
        // group.
        QWidget* parent =
            layout.kind == ControlKind::Radio ? controls_.value(QStringLiteral("groRow")) : this;
        QWidget* control = CreateControl(layout, parent, shared);
        control->setObjectName(PageControlName(layout.role, page_));
        Place(control, layout);
        // The key is the bare role, the same on every page, while the object name set above
        // depends on the page number.
        controls_.insert(QString::fromLatin1(layout.role), control);
    }
    const std::string_view restore = RestoreStatusOf(page_).caption;
    // The size is passed along because a string_view need not end in a null character.
    qobject_cast<QAbstractButton*>(control(QStringLiteral("cmdRestoreStatus")))
        ->setText(QString::fromLatin1(restore.data(), qsizetype(restore.size())));
    // One button has to be checked from the start, as the row box reads an unchecked front button
    // as "back".
    qobject_cast<QRadioButton*>(control(QStringLiteral("optFront")))->setChecked(true);
    auto* name = qobject_cast<QLineEdit*>(control(QStringLiteral("txtName")));
    name->setValidator(new GlyphValidator(shared.glyphs, name));

    // The boxes are stored in load order, and showCharacter relies on that by simply walking the
    // vector.
    for (const Field field : PageFieldsInLoadOrder()) {
        QWidget* shown = control(QString::fromLatin1(RoleOf(field)));
        switch (InfoOf(field).shown) {
        case Shown::Text:
        case Shown::Decimal:
        case Shown::PlusOne:
            boxes_.push_back(std::make_unique<TextBox>(field, qobject_cast<QLineEdit*>(shown)));
            break;
        case Shown::ListEntry:
            boxes_.push_back(std::make_unique<ListBox>(field, qobject_cast<QComboBox*>(shown)));
            break;
        case Shown::Row:
            // The role of Field::Row is "optFront", so the control found above is the front button
            // and only the back one is fetched by name.
            boxes_.push_back(std::make_unique<RowChoice>(
                qobject_cast<QRadioButton*>(shown),
                qobject_cast<QRadioButton*>(control(QStringLiteral("optBack")))));
            break;
        }
    }
}

const CharacterPage::FieldBox& CharacterPage::boxOf(Field field) const {
    for (const auto& box : boxes_) {
        if (box->field() == field) {
            return *box;
        }
    }
    throw ERangeError("No control of a page shows " + std::string(InfoOf(field).name));
}

void CharacterPage::showCharacter(const OpenSaveState& state) {
    for (const auto& box : boxes_) {
        box->show(state.shown(page_, box->field()));
    }
    // A second pass, so that the controls are recorded once all of them show their new values.
    // Should reading a field throw in the first pass, no box has taken a new baseline.
    for (const auto& box : boxes_) {
        box->remember();
    }
}

// Appends without clearing the plan, so the edits of several pages can be gathered in one vector.
// Unchanged fields are included too.
void CharacterPage::planSave(std::vector<ShownEdit>& plan) const {
    for (const Field field : PageFieldsInSaveOrder()) {
        plan.push_back(boxOf(field).edit(page_));
    }
}

// Compares what is shown now with what was recorded, so a value changed from 5 to 6 and back to 5
// does not count as edited.
bool CharacterPage::edited() const {
    return std::any_of(boxes_.begin(), boxes_.end(),
                       [](const auto& box) { return box->changed(); });
}

void CharacterPage::focusField(Field field) {
    boxOf(field).control()->setFocus();
}

QString CharacterPage::characterName() const {
    return qobject_cast<QLineEdit*>(control(QStringLiteral("txtName")))->text();
}
