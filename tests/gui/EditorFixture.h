#pragma once

// The editor as a player sees it: the three windows created as at start-up, with the open
// dialog and message boxes answered by the test.

#include "fixtures/SaveStateBuilder.h"
#include "ui/AboutNEStenRocknesNESticle.h"
#include "ui/VMMagic.h"
#include "ui/Velmora.h"
#include "ui/toolkit/FlatControls.h"
#include "ui/toolkit/MessageBox.h"

#include <QString>
#include <QTabWidget>
#include <memory>

class Editor {
public:
    Editor();

    TfrmVelmora& window() { return *window_; }

    // Clicks Load and confirms the dialog with the file and the 1-based filter index.
    void load(const QString& path, int filterIndex);
    void load(const std::string& path, SaveStateKind kind) {
        load(QString::fromStdString(path), static_cast<int>(kind));
    }
    // Clicks Load and cancels the dialog; returns what the dialog showed preselected.
    struct Preselection {
        QString file;
        QString filter;
        QString title;
        QStringList filters;
        bool anyFileName = false; // a typed name need not exist
        bool qtOwnDialog = false; // alike on every desktop, with no read-only box
    };
    Preselection cancelLoad();

    void click(QAbstractButton* button);

    TFlatEdit* edit(int page, const char* role) const;
    TFlatComboBox* box(int page, const char* role) const;
    TFlatRadioButton* radio(int page, const char* role) const;
    QString text(int page, const char* role) const;

    // Every control of the four pages as text, to tell whether a failed load changed any.
    QStringList pageSnapshot() const;

    TfrmVMMagic* magic = nullptr;
    TfrmAboutNESticleNEStenRocknes* about = nullptr;

private:
    std::unique_ptr<TfrmVelmora> window_;
};

// The failure reports and messages shown since the last call.
QVector<MessageBox::Shown> TakeShown();
