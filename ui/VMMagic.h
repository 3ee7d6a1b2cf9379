#pragma once

// The magic window: browses the game's spells by level. It reads and writes no file.

#include <QDialog>
#include <QString>
#include <array>

class TfrmVMMagic : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize ClientSize{590, 209};

    explicit TfrmVMMagic(QWidget* parent = nullptr);

    void FormCreate();

    const std::array<QString, 64>& magicNames() const { return MagicNames; }

private:
    void FillMagicNames();

    std::array<QString, 64> MagicNames;
};
