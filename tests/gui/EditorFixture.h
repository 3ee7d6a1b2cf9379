#pragma once

// The editor as a player sees it: its windows made as the program makes them at start, with the
// open dialog and message boxes answered by the test.

#include "fixtures/SameBytes.h"
#include "fixtures/SaveStateBuilder.h"
#include "ui/AboutNEStenRocknesNESticle.h"
#include "ui/EditorWindows.h"
#include "ui/VMMagic.h"
#include "ui/Velmora.h"
#include "ui/toolkit/FlatControls.h"
#include "ui/toolkit/MessageBox.h"

#include <QList>
#include <QString>
#include <QTabWidget>
#include <QUrl>
#include <memory>

class Editor {
public:
    Editor();

    TfrmVelmora& window() { return *window_; }
    const TfrmVelmora& window() const { return *window_; }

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

    // Clicks a button as the user would; fails the test for a disabled or hidden one.
    void click(QAbstractButton* button);

    // The controls of a page by their design names: role and page number ("txtStr" on page 3 is
    // "txtStr3"). A missing one fails the test.
    QWidget* control(int page, const char* role) const;
    TFlatEdit* edit(int page, const char* role) const;
    TFlatComboBox* box(int page, const char* role) const;
    TFlatRadioButton* radio(int page, const char* role) const;
    QString text(int page, const char* role) const;

    // Every control of the four pages as text, to tell whether a failed load changed any.
    QStringList pageSnapshot() const;
    // The names of the buttons and the page control that are enabled now.
    QStringList enabledControls() const;

    // The side windows, made by the main window when first asked for, as a click would.
    TfrmVMMagic* magic() { return &window_->magicWindow(); }
    TfrmAboutNESticleNEStenRocknes* about() { return &window_->aboutWindow(); }

private:
    template <typename Control> Control* named(int page, const char* role) const;

    std::unique_ptr<EditorWindows> windows_ = std::make_unique<EditorWindows>();
    TfrmVelmora* window_ = &windows_->main();
};

// A save state written into a folder of its own and loaded with its kind's filter. A load that
// shows a failure, or leaves the pages disabled or another file current, fails the test.
struct LoadedState {
    fixtures::TempDir dir;
    fixtures::SaveStateImage image;
    std::string path;
    Editor editor;

    explicit LoadedState(fixtures::SaveStateImage start, const std::string& name = "party");
    void save();
    Bytes file() const { return fixtures::ReadFileBytes(path); }
};

// Holds an exclusive lock on a file, as a running emulator would, for as long as it lives.
class EmulatorLock {
public:
    explicit EmulatorLock(const std::string& path);
    EmulatorLock(const EmulatorLock&) = delete;
    EmulatorLock& operator=(const EmulatorLock&) = delete;
    ~EmulatorLock();

private:
    int fd_;
};

// Which control of a page shows which field, as the design lays the pages out.
struct MagicEdit {
    int level;
    bool maximum;
    const char* role;
};

inline const MagicEdit MagicEdits[] = {
    {1, false, "txtLV1CurMP"}, {1, true, "txtLV1MaxMP"},  {2, false, "txtLV2CurMP"},
    {2, true, "txtLV2MaxMP"},  {3, false, "txtLV3CurMP"}, {3, true, "txtLV3MaxMP"},
    {4, false, "txtLV4CurMP"}, {4, true, "txtLV4MaxMP"},  {5, false, "txtLV5CurMP"},
    {5, true, "txtLV5MaxMP"},  {6, false, "txtLV6CurMP"}, {6, true, "txtLV6MaxMP"},
    {7, false, "txtLV7CurMP"}, {7, true, "txtLV7MaxMP"},  {8, false, "txtLV8CurMP"},
    {8, true, "txtLV8MaxMP"},
};

struct PlainEdit {
    Field field;
    const char* role;
};

inline const PlainEdit DecimalEdits[] = {
    {Field::Exp, "txtEXP"},           {Field::CurHP, "txtCurHP"}, {Field::MaxHP, "txtMaxHP"},
    {Field::Str, "txtStr"},           {Field::Agi, "txtAgi"},     {Field::Vit, "txtVit"},
    {Field::Int, "txtInt"},           {Field::Spi, "txtSpi"},     {Field::RHandNum, "txtRHandNum"},
    {Field::LHandNum, "txtLHandNum"},
};

inline const PlainEdit ItemBoxes[] = {
    {Field::RHand, "cbRHand"}, {Field::LHand, "cbLHand"}, {Field::Head, "cbHead"},
    {Field::Body, "cbBody"},   {Field::Misc, "cbMisc"},
};

// A control at its designed place. A label keeps the designed left, top and height and is as
// wide as its text, so that no glyph of it is cut off.
::testing::AssertionResult AtDesignedPlace(const QWidget* control, const QRect& designed);

// The caption or text a control shows.
QString CaptionOf(const QWidget* w);

// Where the Tab key takes the focus from first, once round its window and back to first: the
// name of each widget that takes the focus (a tab bar as "tab bar").
QStringList TabWalk(QWidget* first);

// Sends a drag of the URLs onto the window and drops it; true when the window took the drop.
bool Drop(TfrmVelmora& window, const QList<QUrl>& urls);

// The failure reports and messages shown since the last call.
QVector<MessageBox::Shown> TakeShown();
