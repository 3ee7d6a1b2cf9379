#pragma once

// The magic window: browses the game's spells by level and takes one into the first slot by drag
// and drop. It reads and writes no file and is tied to no save state.

#include "ui/toolkit/SideWindow.h"

#include <QString>
#include <array>

class QKeyEvent;
class QLabel;
class QMouseEvent;
class QListWidget;
class TFlatButton;
class TFlatComboBox;
class TFlatEdit;
class TFlatListBox;

class TfrmVMMagic : public TSideWindow {
    Q_OBJECT
public:
    static constexpr QSize ClientSize{590, 209};

    explicit TfrmVMMagic(QWidget* parent = nullptr);

    // Event handlers.
    void FormCreate();
    void cmdCloseClick();
    void lstMagicsClick();
    // Only a drag from the spell list may end on the first slot.
    void FlatEdit1DragOver(QObject* source, int x, int y, bool& accept);
    void FlatEdit1DragDrop(QObject* source, int x, int y);

    const std::array<QString, 64>& magicNames() const { return MagicNames; }

    TFlatButton* cmdSaveChanges = nullptr;
    TFlatButton* cmdClose = nullptr;
    TFlatListBox* lstMagics = nullptr;
    TFlatComboBox* cbCharacter = nullptr;
    TFlatEdit* FlatEdit1 = nullptr;
    TFlatEdit* FlatEdit2 = nullptr;
    TFlatEdit* FlatEdit3 = nullptr;
    QLabel* lblMagicSlot1 = nullptr;
    QLabel* lblMagicSlot2 = nullptr;
    QLabel* lblMagicSlot3 = nullptr;
    QListWidget* lstMagicTypes = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillMagicNames();
    TFlatEdit* createSlot(int number);
    bool levelListKey(QKeyEvent* key);
    bool levelListPress(QMouseEvent* press);

    std::array<QString, 64> MagicNames;
};
