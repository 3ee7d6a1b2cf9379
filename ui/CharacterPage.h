#pragma once

// One character page: its controls as the page layout places them, and what they show of one
// character of the open save state. Each field's control shows a value, gives it back as the
// player left it, and tells whether the player changed it since the page last showed the file.

#include "layout/FieldTable.h"
#include "layout/OpenSaveState.h"
#include "layout/ValueRules.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QAbstractItemModel;

class CharacterPage : public QWidget {
    Q_OBJECT
public:
    // What every page shares: the models of the two name lists, and the glyphs a name takes.
    struct Shared {
        QAbstractItemModel* jobs;
        QAbstractItemModel* items;
        const GlyphTable& glyphs;
    };

    CharacterPage(int page, const Shared& shared, QWidget* parent = nullptr);
    ~CharacterPage() override;

    // A control by its role: "txtStr", "cbHead", "optBack"; none for a role the page lacks.
    QWidget* control(const QString& role) const { return controls_.value(role); }

    // Shows the page's character of the state; what it shows is then what the file holds.
    void showCharacter(const OpenSaveState& state);
    // Every value the page shows, in the order a save hands them to the open state.
    void planSave(std::vector<ShownEdit>& plan) const;
    bool edited() const;
    // Gives the field's control the focus, as a refusal of its value does.
    void focusField(Field field);
    QString characterName() const;

    class FieldBox;

private:
    void createControls(const Shared& shared);
    const FieldBox& boxOf(Field field) const;

    int page_;
    QHash<QString, QWidget*> controls_;
    std::vector<std::unique_ptr<FieldBox>> boxes_; // in the order a load shows them
};
