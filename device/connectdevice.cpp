#include "device/connectdevice.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QListWidgetItem>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

#include "base/regularfile.h"
#include "common/storefiles.h"
#include "device/managedebuginfo.h"
#include "device/runscriptaction.h"
#include "device/searchdevicesaction.h"
#include "common/actionthread.h"
#include "common/language.h"
#include "common/mymessagebox.h"
#include "common/seams.h"
#include "device/saveddevices.h"
#include "common/stylefunctions.h"
#include "common/weblinks.h"
#include "common/desktopwindows.h"
#include "ui_connectdevice.h"

namespace {

const char kIpv4[] = "((?:(?:2[0-4]\\d|25[0-5]|[01]?\\d\\d?).){3}(?:2[0-4]\\d|25[0-5]|[01]?\\d\\d?))";

// How long the dialog's end waits for a search still running.
const int kSearchStopMs = 1000;

const char kStyle[] =
    "QPushButton#pushButton_close{border:none;background-position:left center;background-repeat:no-repeat;"
    "background-image:url(:/images/images//closeBtn.png);}"
    "QPushButton#pushButton_close:hover{background-image:url(:/images/images//closeBtnHover.png);}"
    "QPushButton#pushButton_close:pressed{background-image:url(:/images/images//closeBtnPressed.png);}"
    // Every button is grey; the one Return presses (the default, or the one
    // the focus moved to), and it alone, is the blue one.
    "QPushButton#btn_retry,QPushButton#_button_ok,QPushButton#btn_search_cancel,QPushButton#_button_cancel{"
    "color:rgb(190,190,190);text-align:center;border-image:url(:/images/images//newBtn.png);}"
    "QPushButton#btn_retry,QPushButton#_button_ok{font:14px \"微软雅黑\",\"WenQuanYi Micro Hei\","
    "\"Noto Sans CJK SC\",sans-serif;}"
    "QPushButton#btn_retry:hover,QPushButton#_button_ok:hover,QPushButton#btn_search_cancel:hover,"
    "QPushButton#_button_cancel:hover{border-image:url(:/images/images//newBtnHover.png);}"
    "QPushButton#btn_retry:pressed,QPushButton#_button_ok:pressed,QPushButton#btn_search_cancel:pressed,"
    "QPushButton#_button_cancel:pressed{border-image:url(:/images/images//newBtnPressed.png);}"
    "QPushButton#btn_retry:default,QPushButton#_button_ok:default,QPushButton#btn_search_cancel:default,"
    "QPushButton#_button_cancel:default{color:white;border-image:url(:/images/images//startAllSelBtnDefault.png);}"
    "QPushButton#btn_retry:default:hover,QPushButton#_button_ok:default:hover,"
    "QPushButton#btn_search_cancel:default:hover,QPushButton#_button_cancel:default:hover{"
    "border-image:url(:/images/images//startAllSelBtnHover.png);}"
    "QPushButton#btn_retry:default:pressed,QPushButton#_button_ok:default:pressed,"
    "QPushButton#btn_search_cancel:default:pressed,QPushButton#_button_cancel:default:pressed{"
    "border-image:url(:/images/images//startAllSelBtnPressed.png);}"
    "QPushButton#btn_retry:disabled,QPushButton#_button_ok:disabled,QPushButton#btn_search_cancel:disabled,"
    "QPushButton#_button_cancel:disabled,QPushButton#btn_retry:default:disabled,"
    "QPushButton#_button_ok:default:disabled{color:rgb(150,150,150);border-image:url(:/images/images//newBtn.png);}"
    "QLabel#label_search_tip,QLabel#_label_tip{color:#a1a2a3;}"
    // The list with the keyboard shows it, as the program's other views do:
    // its edge turns blue, and its current row has a dotted frame.
    "QListWidget#listWidget_devices{color:#c0c1c2;border:1px solid #3e424b;}"
    "QListWidget#listWidget_devices:focus{border-color:#0090ff;}"
    "QListWidget#listWidget_devices::item{border:1px solid transparent;}"
    "QListWidget#listWidget_devices::item:focus{border:1px dotted #e3e3e3;}"
    "QListWidget#listWidget_devices::item:selected{background:#0090ff;color:white;}"
    "QScrollBar:vertical{width:12px;background:#30333a;margin:0px;border:none;}"
    "QScrollBar::handle:vertical{background:rgb(77,77,77);border-radius:4px;min-height:20px;}"
    "QScrollBar::handle:vertical:hover{background:rgba(77,77,77,128);}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}"
    "QHeaderView::section{background-color:#3d414a;}";

} // namespace

ConnectDevice::ConnectDevice(QWidget* parent, RunScriptAction* worker, ManageDebugInfo* pane, const QString& address,
                             int port)
    : BaseDialog(parent)
    , ui(new Ui::ConnectDevice)
    , m_worker(worker)
    , m_pane(pane)
    , ipAddress(address)
    , ipPort(port > 0 && port <= 65535 ? quint16(port) : quint16(12121))
    , m_searchAction(new SearchDevicesAction)
    , m_searchThread(new MenuActionThread)
{
    ui->setupUi(this);
    setShadowWidth(5);
    setDragBandHeight(30);
    setStyleSheet(QString::fromUtf8(kStyle));

    const int language = getDefaultLanguageVersion();
    const QUrl download = language == 1 ? WebLinks::pageUrl(WebLinks::DownloadApp, 1)
                                        : WebLinks::pageUrl(WebLinks::DevelopPlat, language);
    ui->_label_download->setText(QStringLiteral("<a style='color:red;' href=\"%1\">%2</a>")
                                     .arg(download.toString().toHtmlEscaped(),
                                          QObject::tr("click to download").toHtmlEscaped()));
    // The link goes through the program's own opener, like every web page.
    ui->_label_download->setOpenExternalLinks(false);
    connect(ui->_label_download, &QLabel::linkActivated, this, [this](const QString& link) {
        if (m_pane)
            m_pane->openWebPage(QUrl(link));
        else
            Seams::openUrl(QUrl(link));
    });

    for (QLabel* label : {ui->label_2, ui->label_3, ui->label_4, ui->label})
        label->setStyleSheet(QStringLiteral("color:#a1a2a3"));
    // An instruction may be wider than the page in the installed font: it
    // wraps, and the page grows to show it whole (OnManualConnect).
    for (QLabel* label : {ui->label_2, ui->label_3, ui->label_4})
        label->setWordWrap(true);
    ui->horizontalLayout_download->setStretchFactor(ui->label_2, 1);
    ui->_label_tip->setText(QObject::tr("is connecting..."));
    ui->_label_tip->hide();
    ui->label_search_tip->setText(QObject::tr("is searching..."));

    setComboBoxStyle(ui->comboBox_ip, QString());
    ui->comboBox_ip->setEditable(true);
    ui->comboBox_ip->setMaxCount(kMaxHistory);
    // The list is the saved devices, each listed once: what the user types
    // is connected to, never added as an entry of its own.
    ui->comboBox_ip->setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter* completer = ui->comboBox_ip->completer())
        completer->setCaseSensitivity(Qt::CaseSensitive);
    // While it connects, the progress shown in place of the fields takes
    // the keyboard from them: a text to read (Escape still cancels), where
    // a stray key presses nothing.
    ui->_label_tip->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui->_spin_port->setValue(ipPort);

    connect(ui->_button_ok, &QPushButton::clicked, this, &ConnectDevice::saveIp);
    connect(ui->_button_cancel, &QPushButton::clicked, this, &ConnectDevice::cancel);
    connect(ui->pushButton_close, &QPushButton::clicked, this, &ConnectDevice::cancel);
    connect(ui->btn_search_cancel, &QPushButton::clicked, this, &ConnectDevice::OnManualConnect);
    connect(ui->btn_retry, &QPushButton::clicked, this, &ConnectDevice::OnSearchAgain);
    // An entry chosen (from the list, by the arrows, or the completion the
    // box offered taken with Return) puts its address and port in the
    // boxes.  A completion only offered is the whole entry, its rest
    // selected: typing goes on over it.
    const auto chosen = [this](int index) {
        if (index >= 0)
            comboBoxIPCurrentTextChanged(ui->comboBox_ip->itemText(index));
    };
    connect(ui->comboBox_ip, QOverload<int>::of(&QComboBox::currentIndexChanged), this, chosen);
    connect(ui->comboBox_ip, QOverload<int>::of(&QComboBox::activated), this, chosen);
    // A double click or Return on a found phone connects to it.
    connect(ui->listWidget_devices, &QListWidget::itemActivated, this, &ConnectDevice::OnSelIpToConnect);
    if (m_worker) {
        // The worker waits until the dialog has taken the device's name.
        connect(m_worker, &RunScriptAction::changeDeviceName, this,
                [this] {
                    const DeviceName device = m_worker->deviceName();
                    setDeviceName(device.name, device.appVersion);
                },
                Qt::BlockingQueuedConnection);
        connect(m_worker, &RunScriptAction::connectResult, this, &ConnectDevice::OnConnectResult);
        connect(this, &ConnectDevice::connectSocket, m_worker, &RunScriptAction::OnConnectSocket);
    }

    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    connect(m_searchThread, &QThread::started, m_searchAction, &SearchDevicesAction::DoAction);
    connect(m_searchThread, &QThread::finished, m_searchAction, &SearchDevicesAction::OnFinish);
    connect(m_searchAction, &SearchDevicesAction::ShowDevices, this,
            [this] { OnShowDevices(m_searchAction->foundDevices()); }, Qt::BlockingQueuedConnection);
    // Return connects on the manual page, which opens in its address field;
    // the search page has no answer to it ("ok" is not shown there).
    DesktopWindows::holdDefaultButton(this, ui->_button_ok, ui->comboBox_ip);
    DesktopWindows::fixSize(this);
}

ConnectDevice::~ConnectDevice()
{
    // The search reports to this dialog; it ends first (its pending report is
    // served while the end is awaited).
    if (ActionThread::stop(m_searchThread, m_searchAction, kSearchStopMs)) {
        delete m_searchAction;
        delete m_searchThread;
    } else {
        disconnect(m_searchAction, nullptr, this, nullptr);
    }
    delete ui;
}

QWidget* ConnectDevice::mainWindow() const
{
    return parentWidget() ? parentWidget() : const_cast<ConnectDevice*>(this);
}

bool ConnectDevice::isValidAddress(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value > 255)
            return false;
    }
    return true;
}

QStringList ConnectDevice::historyEntries(const QString& ips)
{
    return SavedDevices::readEntries(ips).mid(0, kMaxHistory);
}

void ConnectDevice::setVisible(bool visible)
{
    // The page and its size are chosen before the window is placed, so that
    // the dialog appears centred as it will stay.
    if (visible && !isVisible()) {
        // Filled before the keyboard comes to the address as it shows: a
        // text set afterwards would leave nothing selected.
        InitIPComboBox();
        if (directConnect)
            OnManualConnect();
        else
            showSearchPage();
    }
    BaseDialog::setVisible(visible);
}

void ConnectDevice::showEvent(QShowEvent* event)
{
    BaseDialog::showEvent(event);
    closing = false;
    m_connectSucceeded = false;
    if (directConnect) {
        // A connect to a known device shows its progress on the manual page.
        OnManualConnect();
        connectIp(QString(), 0, true);
        return;
    }
    OnSearchAgain();
    showSearchPage();
}

void ConnectDevice::showSearchPage()
{
    ui->widget_manual->hide();
    ui->widget_search->show();
    ui->btn_retry->setEnabled(false);
    ui->widget_bkg->resize(ui->widget_bkg->width(), 325);
    // Each page is one size, told to the window manager as it changes.
    DesktopWindows::fixSize(this, QSize(width(), 335));
}

void ConnectDevice::InitIPComboBox()
{
    ui->comboBox_ip->clear();
    const QString ips = CheckedSettings().value(QStringLiteral("TOTAL/IPS"), QString()).toString();
    ui->comboBox_ip->addItems(historyEntries(ips));
    ui->comboBox_ip->setCurrentIndex(-1);
    ui->comboBox_ip->setEditText(ipAddress);
    ui->_spin_port->setValue(ipPort);
}

void ConnectDevice::comboBoxIPCurrentTextChanged(const QString& text)
{
    QString port;
    const QString address = SavedDevices::entryAddress(text, &port);
    if (address.isEmpty())
        return;
    ui->comboBox_ip->setEditText(address);
    if (!port.isEmpty())
        ui->_spin_port->setValue(port.toInt());
}

void ConnectDevice::OnSearchAgain()
{
    ui->listWidget_devices->clear();
    if (m_searchThread->isRunning())
        return;
    ui->label_search_tip->setText(QObject::tr("is searching..."));
    ActionThread::start(m_searchThread, m_searchAction);
    ui->btn_retry->setEnabled(false);
}

void ConnectDevice::OnShowDevices(QMap<QString, QString> devices)
{
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
        ui->listWidget_devices->addItem(QLatin1Char('\t') + it.key() + QStringLiteral("\t\t\t") + it.value());
    ui->label_search_tip->setText(QObject::tr("Find %1 devices").arg(devices.size()));
    ui->btn_retry->setEnabled(true);
}

void ConnectDevice::OnManualConnect()
{
    ui->widget_search->hide();
    ui->widget_manual->show();
    // 170 pixels high, or what its texts need at its width.
    QWidget* page = ui->widget_manual;
    page->ensurePolished();  // the fonts of the style sheet count
    page->setMaximumHeight(QWIDGETSIZE_MAX);
    page->setMinimumHeight(0);
    const int height = qMax(kManualPageHeight, page->layout()->totalHeightForWidth(page->width()));
    page->setFixedHeight(height);
    ui->widget_bkg->resize(ui->widget_bkg->width(), height + 30);
    DesktopWindows::fixSize(this, QSize(width(), height + 40));
    // The button that led here is hidden with its page.
    if (isVisible())
        DesktopWindows::focusField(ui->comboBox_ip);
}

void ConnectDevice::OnSelIpToConnect(QListWidgetItem* item)
{
    // A search or a connect is under way.
    if (!item || !ui->btn_retry->isEnabled())
        return;
    static const QRegularExpression pattern(QStringLiteral("^\\s*") + QLatin1String(kIpv4)
                                            + QStringLiteral("(?::(\\d+))?"));
    const QRegularExpressionMatch m = pattern.match(item->text());
    if (!m.hasMatch())
        return;
    const uint port = m.captured(2).toUInt();
    connectIp(m.captured(1), port > 0 && port <= 65535 ? quint16(port) : quint16(12121), true);
}

void ConnectDevice::saveIp()
{
    directConnect = false;
    connectIp(QString(), 0, true);
}

void ConnectDevice::connectIp(QString ip, quint16 port, bool saveAfter)
{
    if (!directConnect) {
        saveAfterConnect = saveAfter;
        ipAddress = ip.isEmpty() ? ui->comboBox_ip->currentText().simplified() : ip;
        ipPort = port != 0 ? port : quint16(ui->_spin_port->value());
        // A saved entry typed or pasted whole connects to its address.
        QString entryPort;
        const QString address = ip.isEmpty() ? SavedDevices::entryAddress(ipAddress, &entryPort) : QString();
        if (!address.isEmpty()) {
            ipAddress = address;
            const uint number = entryPort.toUInt();
            if (number > 0 && number <= 65535)
                ipPort = quint16(number);
        }
    }
    if (!isValidAddress(ipAddress)) {
        MyMessageBox::information(this, QObject::tr("tip"), QObject::tr("please input right ip first"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (isVisible()) {
        connecting(true);
        repaint();
    }
    m_awaitingResult = true;
    emit connectSocket(ipAddress, ipPort, false);
}

void ConnectDevice::repeatConnectRequest()
{
    if (m_awaitingResult)
        emit connectSocket(ipAddress, ipPort, false);
}

void ConnectDevice::connecting(bool on)
{
    if (!ui->widget_manual->isHidden()) {
        if (on)
            m_keyboardInFields = focusWidget() && ui->widget_manual->isAncestorOf(focusWidget());
        ui->_label_tip->setVisible(on);
        if (on && m_keyboardInFields && isVisible())
            ui->_label_tip->setFocus(Qt::OtherFocusReason);
        for (QWidget* w : std::initializer_list<QWidget*>{ui->label_2, ui->_label_download, ui->label_4, ui->label_3,
                                                          ui->label, ui->comboBox_ip, ui->_spin_port,
                                                          ui->_button_ok, ui->_button_cancel})
            w->setVisible(!on);
        // The keyboard went with the fields (where Qt left it, a button
        // would take the next Return): it comes back to the address for
        // another try.
        if (!on && m_keyboardInFields && isVisible())
            DesktopWindows::focusField(ui->comboBox_ip);
        if (!on)
            m_keyboardInFields = false;
        return;
    }
    if (on) {
        ui->label_search_tip->setText(QObject::tr("is connecting..."));
        ui->btn_retry->setEnabled(false);
    } else {
        ui->label_search_tip->setText(QObject::tr("Find %1 devices").arg(ui->listWidget_devices->count()));
        ui->btn_retry->setEnabled(true);
    }
}

void ConnectDevice::OnConnectResult(bool ok, const QString& why)
{
    m_awaitingResult = false;
    m_connectSucceeded = ok;
    directConnect = false;
    connecting(false);
    if (ok) {
        if (isVisible())
            acceptOnceActive();
        return;
    }
    if (!closing)
        MyMessageBox::information(mainWindow(), QObject::tr("tip"), withReason(QObject::tr("connect failed"), why),
                                  QMessageBox::Ok, QMessageBox::NoButton);
}

void ConnectDevice::acceptOnceActive()
{
    // A dialog that goes while the window manager is still handing it the
    // keyboard (a saved device answers at once) leaves Qt sending every key
    // to the hidden dialog: it goes once it has the keyboard, or after a
    // bound where the manager gives it none.
    if (isActiveWindow()) {
        accept();
        return;
    }
    m_acceptPending = true;
    QTimer::singleShot(Seams::interval(QStringLiteral("ConnectDevice.activation"), 1000), this, [this] {
        if (m_acceptPending && isVisible()) {
            m_acceptPending = false;
            accept();
        }
    });
}

void ConnectDevice::changeEvent(QEvent* event)
{
    BaseDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && m_acceptPending && isActiveWindow() && isVisible()) {
        m_acceptPending = false;
        // After the activation has been handled in full.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                accept();
        });
    }
}

void ConnectDevice::setDeviceName(const QString& name, const QString& appVersion)
{
    Q_UNUSED(appVersion);
    if (!saveAfterConnect) {
        // Only the one connection asked not to be saved.
        saveAfterConnect = true;
        return;
    }
    const QString entry = name + QLatin1Char(':') + ipAddress + QLatin1Char(':') + QString::number(ipPort);
    for (int i = 0; i < ui->comboBox_ip->count(); ++i) {
        if (ui->comboBox_ip->itemText(i) == entry)
            return;
    }
    emit addIp(entry);
}

void ConnectDevice::ShowToConnectIp(QString ip, quint16 port, bool saveAfter)
{
    directConnect = true;
    saveAfterConnect = saveAfter;
    ipAddress = ip.isEmpty() ? ui->comboBox_ip->currentText().simplified() : ip;
    ipPort = port != 0 ? port : quint16(ui->_spin_port->value());
    exec();
}

void ConnectDevice::cancel()
{
    directConnect = false;
    reject();
}

void ConnectDevice::aboutToClose()
{
    closing = true;
    m_acceptPending = false;
    directConnect = false;
    m_awaitingResult = false;
    if (!m_connectSucceeded && m_worker)
        m_worker->StopConnect();
}

void ConnectDevice::done(int result)
{
    // Cancel, the close button and Escape end here without a close event.
    aboutToClose();
    BaseDialog::done(result);
}

void ConnectDevice::closeEvent(QCloseEvent* event)
{
    aboutToClose();
    BaseDialog::closeEvent(event);
}
