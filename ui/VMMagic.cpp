#include "ui/VMMagic.h"

#include "layout/NameLists.h"

TfrmVMMagic::TfrmVMMagic(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmVMMagic"));
    setWindowTitle(QStringLiteral("Magic"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientSize);
    FormCreate();
}

void TfrmVMMagic::FormCreate() {
    FillMagicNames();
}

void TfrmVMMagic::FillMagicNames() {
    for (std::size_t i = 0; i < MagicNames.size(); ++i) {
        MagicNames[i] = QString::fromLatin1(::MagicNames[i].data(),
                                            static_cast<qsizetype>(::MagicNames[i].size()));
    }
}
