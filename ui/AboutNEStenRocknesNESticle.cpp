/*
 * Builds the About window in its constructor and fills it from the banner resource, the
 * application's title and the maker's addresses. The gradient caption is mounted first, because it
 * supplies the client widget that the other controls are created in. A banner that cannot be read
 * travels on as empty bytes, and showBanner gives the label a fixed size when no picture comes out
 * of the decoding. FormCreate runs last, as it writes into a label the constructor has made.
 */
#include "ui/AboutNEStenRocknesNESticle.h"

#include "ui/MakerAddresses.h"
#include "ui/toolkit/FailureReport.h"
#include "ui/toolkit/GradientCaption.h"
#include "ui/toolkit/JpegImage.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/Pictures.h"
#include "ui/toolkit/WebLabel.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>

QString AboutDescription() {
    return QStringLiteral("Velmora Vazode is a save state editor for the Linux desktop.\r\n"
                          "\r\n"
                          "This editor is for NESten, Rocknes, and NESticle Save States.\r\n"
                          "\r\n"
                          "I made this about box on 4/10/2001. I was pretty bored,\r\n"
                          "so I decided to change my boring about boxes.");
}

// The resources live in a static library, whose initialiser the linker would drop.
static void InitResources() {
    // Q_INIT_RESOURCE declares an external function, so it must be used outside any namespace;
    // that is why this wrapper stands apart from the anonymous namespace below.
    Q_INIT_RESOURCE(resources);
}

namespace {

// The resources are registered before the path is opened, since ":/about/banner.jpg" cannot be
// found otherwise. A failed open gives an empty array rather than an error.
QByteArray BannerPicture() {
    InitResources();
    QFile picture(QStringLiteral(":/about/banner.jpg"));
    return picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
}

} // namespace

TfrmAboutNESticleNEStenRocknes::TfrmAboutNESticleNEStenRocknes(QWidget* parent)
    : TSideWindow(parent) {
    setObjectName(QStringLiteral("frmAboutNESticleNEStenRocknes"));
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(AboutIcon());
    UseButtonFace(this);

    RxGradientCaption1 = new TRxGradientCaption(this);
    RxGradientCaption1->setFormCaption(windowTitle());
    RxGradientCaption1->setStartColor(QColor(255, 0, 0));
    RxGradientCaption1->setGradientSteps(128);
    QFont captionFont = font();
    captionFont.setBold(true);
    RxGradientCaption1->setCaptionFont(captionFont);
    RxGradientCaption1->setCaptionColor(QApplication::palette().color(QPalette::HighlightedText));
    // From here on client_ is the parent of the controls, so their coordinates count from its
    // corner and not from that of the whole window.
    client_ = RxGradientCaption1->Mount(ClientSize);

    cmdClose = new QPushButton(QStringLiteral("OK"), client_);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // The button fills the width of 313 and ends at 222 + 33 = 255, just inside the client height
    // of 256.
    cmdClose->setGeometry(0, 222, 313, 33);

    Image1 = new QLabel(client_);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    // Needs Image1 to exist already, since showBanner sets both its pixmap and its size.
    showBanner(BannerPicture());

    lblName = new QLabel(client_);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->move(8, 56);

    const QString site = QString::fromLatin1(MakerSite);
    const QString mail = QString::fromLatin1(MakerMail);
    WebLabel1 =
        createLink("WebLabel1", {64, 168, 193, 26},
                   QStringLiteral("Visit my site for more save state editors ") + site, site);

    Label1 = new QLabel(AboutDescription(), client_);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 80, 297, 81);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    WebLabel2 =
        createLink("WebLabel2", {56, 200, 209, 17}, QStringLiteral("Or email me at: ") + mail,
                   QStringLiteral("mailto:") + mail);

    setTabOrder(cmdClose, WebLabel1);
    cmdClose->setDefault(true);
    ConnectHandler(cmdClose, &QPushButton::clicked, this,
                   &TfrmAboutNESticleNEStenRocknes::cmdCloseClick);
    FormCreate();
}

// The caption is the text shown and the site is the target, kept apart so that the mail link can
// show a plain address while its target starts with "mailto:". The link belongs to client_, which
// deletes it.
TWebLabel* TfrmAboutNESticleNEStenRocknes::createLink(const char* name, QRect place,
                                                      const QString& caption, const QString& site) {
    auto* link = new TWebLabel(client_);
    link->setObjectName(QString::fromLatin1(name));
    link->setGeometry(place);
    link->setCaption(caption);
    link->setSite(site);
    return link;
}

void TfrmAboutNESticleNEStenRocknes::FormCreate() {
    lblName->setText(ApplicationTitle());
    // The constructor only moved this label, so its size has to be fitted once the text is known.
    lblName->adjustSize();
}

void TfrmAboutNESticleNEStenRocknes::showBanner(const QByteArray& jpeg) {
    const QImage picture = DecodeJpeg(jpeg);
    Image1->setPixmap(QPixmap::fromImage(picture));
    // A decoded picture of 300 by 60 makes the label 300 by 60; a null one leaves an area of 313
    // by 48, the full client width.
    Image1->resize(picture.isNull() ? QSize(313, 48) : picture.size());
}

void TfrmAboutNESticleNEStenRocknes::cmdCloseClick() {
    done(QDialog::Accepted);
}
