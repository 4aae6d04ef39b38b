<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AppText</name>
    <message>
        <source>未找到设备：请插入 USB 按键板</source>
        <translation>No board found: plug in the USB key-trigger board</translation>
    </message>
    <message>
        <source>已检测到设备，但无权打开：请安装 udev 规则 60-padex-board.rules（软件包已自带），然后重新插拔设备</source>
        <translation>A board is attached but may not be opened: install the udev rule 60-padex-board.rules (the package installs it), then replug the board</translation>
    </message>
</context>
<context>
    <name>AssignCommand</name>
    <message>
        <source>设置按键值...</source>
        <translation>Set Key...</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>没有读到访问码，未保存。
</source>
        <translation>No access code was read; nothing was stored.
</translation>
    </message>
    <message>
        <source>访问码太长，未保存。
</source>
        <translation>The access code is too long; nothing was stored.
</translation>
    </message>
    <message>
        <source>新的访问码：</source>
        <translation>New access code: </translation>
    </message>
    <message>
        <source>再输入一次：</source>
        <translation>Repeat the access code: </translation>
    </message>
    <message>
        <source>两次输入的访问码不一致，未保存。
</source>
        <translation>The two entries differ; nothing was stored.
</translation>
    </message>
    <message>
        <source>访问码不能为空，未保存。
</source>
        <translation>The access code must not be empty; nothing was stored.
</translation>
    </message>
    <message>
        <source>无法保存访问码：</source>
        <translation>Could not store the access code in </translation>
    </message>
    <message>
        <source>访问码已保存：</source>
        <translation>Access code stored in </translation>
    </message>
</context>
<context>
    <name>HidapiController</name>
    <message>
        <source>未运行 udev 服务：改为直接接收内核的设备事件</source>
        <translation>No udev daemon runs: watching the kernel&apos;s device events instead</translation>
    </message>
    <message>
        <source>检测到设备但无法打开：%1（请检查访问权限或安装 udev 规则）</source>
        <translation>A board is attached but cannot be opened: %1 (check the access rights or install the udev rule)</translation>
    </message>
</context>
<context>
    <name>HidapiDevice</name>
    <message>
        <source>设备 %1 读取出错，收不到回复；设备变化时重试</source>
        <translation>Reading the board %1 failed: no replies until the next device change</translation>
    </message>
    <message>
        <source>设备 %1 无法读取，收不到回复；设备变化时重试</source>
        <translation>The board %1 cannot be read: no replies until the next device change</translation>
    </message>
    <message>
        <source>设备 %1 无法打开</source>
        <translation>The board %1 cannot be opened</translation>
    </message>
</context>
<context>
    <name>HotKeyTable</name>
    <message>
        <source>另一个程序已占用这个热键</source>
        <translation>Another program holds this hot key</translation>
    </message>
    <message>
        <source>无法注册热键：</source>
        <translation>Cannot register the hot key: </translation>
    </message>
</context>
<context>
    <name>LuaPage</name>
    <message>
        <source>运行脚本</source>
        <translation>Run script</translation>
    </message>
    <message>
        <source>UDP服务</source>
        <translation>UDP</translation>
    </message>
    <message>
        <source>UDP服务</source>
        <comment>check box</comment>
        <translation>Listen</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>随桌面启动</source>
        <translation>Autostart</translation>
    </message>
</context>
<context>
    <name>NullDesktop</name>
    <message>
        <source>不启动程序</source>
        <translation>programs are not started</translation>
    </message>
    <message>
        <source>没有可用的桌面</source>
        <translation>no desktop is available</translation>
    </message>
</context>
<context>
    <name>Outcomes</name>
    <message>
        <source>命令行为空</source>
        <translation>the command line is empty</translation>
    </message>
    <message>
        <source>找不到程序 </source>
        <translation>program not found: </translation>
    </message>
    <message>
        <source>程序无法启动 </source>
        <translation>the program would not start: </translation>
    </message>
    <message>
        <source>键盘上没有虚拟键 </source>
        <translation>the keyboard has no key for virtual key </translation>
    </message>
    <message>
        <source>坐标不在任何屏幕上：</source>
        <translation>the point is on no screen: </translation>
    </message>
</context>
<context>
    <name>PinSetup</name>
    <message>
        <source>引脚超出范围</source>
        <translation>pin out of range</translation>
    </message>
    <message>
        <source>触发方式只用于按键</source>
        <translation>a trigger applies to key actions only</translation>
    </message>
    <message>
        <source>未知或重复的组合键：</source>
        <translation>unknown or repeated modifier: </translation>
    </message>
    <message>
        <source>没有按键也没有组合键</source>
        <translation>no key and no modifier</translation>
    </message>
    <message>
        <source>未知按键：</source>
        <translation>unknown key: </translation>
    </message>
    <message>
        <source>HID码须为8到60个十六进制字节</source>
        <translation>the HID code must be 8 to 60 hex bytes</translation>
    </message>
    <message>
        <source>多媒体键值须为0到255</source>
        <translation>the media usage must be 0 to 255</translation>
    </message>
    <message>
        <source>未知鼠标按键：</source>
        <translation>unknown mouse button: </translation>
    </message>
    <message>
        <source>未知鼠标动作：</source>
        <translation>unknown mouse move: </translation>
    </message>
    <message>
        <source>鼠标移动量超出范围</source>
        <translation>mouse amount out of range</translation>
    </message>
    <message>
        <source>字符串含有GBK以外的字符</source>
        <translation>the string holds characters outside GBK</translation>
    </message>
    <message>
        <source>字符串为空</source>
        <translation>the string is empty</translation>
    </message>
    <message>
        <source>字符串超过18个GBK字节</source>
        <translation>the string is over 18 GBK bytes</translation>
    </message>
    <message>
        <source>没有可发送的设置</source>
        <translation>nothing to send</translation>
    </message>
</context>
<context>
    <name>PortalDesktop</name>
    <message>
        <source>程序正在结束</source>
        <translation>the program is ending</translation>
    </message>
</context>
<context>
    <name>PortalHotKey</name>
    <message>
        <source>读取设备编号</source>
        <translation>Read the device ID</translation>
    </message>
    <message>
        <source>桌面未接受全局快捷键F9（可把 padex-config --read-id 设为桌面快捷键）：</source>
        <translation>The desktop did not take the global shortcut F9 (bind padex-config --read-id as a desktop shortcut instead): </translation>
    </message>
</context>
<context>
    <name>PortalSession</name>
    <message>
        <source>程序正在结束</source>
        <translation>the program is ending</translation>
    </message>
    <message>
        <source>远程桌面门户没有应答</source>
        <translation>the remote desktop portal does not answer</translation>
    </message>
    <message>
        <source>无法开始远程桌面会话：</source>
        <translation>no remote desktop session: </translation>
    </message>
    <message>
        <source>无法开始远程桌面会话，按键和点击未执行：</source>
        <translation>Cannot open a remote desktop session; keys and clicks were not performed: </translation>
    </message>
    <message>
        <source>远程桌面未授予键盘，按键不会执行（请在许可对话框中打开“允许远程交互”）</source>
        <translation>The remote desktop granted no keyboard: keys are not performed (switch on &quot;Allow remote interaction&quot; in the consent dialog)</translation>
    </message>
    <message>
        <source>远程桌面未授予鼠标，点击不会执行（请在许可对话框中打开“允许远程交互”）</source>
        <translation>The remote desktop granted no pointer: clicks are not performed (switch on &quot;Allow remote interaction&quot; in the consent dialog)</translation>
    </message>
    <message>
        <source>远程桌面未给出屏幕，点击不会执行</source>
        <translation>The remote desktop shared no screen: clicks are not performed</translation>
    </message>
    <message>
        <source>远程桌面会话已开始</source>
        <translation>Remote desktop session started</translation>
    </message>
    <message>
        <source>桌面门户已退出，下次操作时重新开始远程桌面会话</source>
        <translation>The desktop portal has gone; the next operation opens a new remote desktop session</translation>
    </message>
    <message>
        <source>桌面门户已重新启动，下次操作时重新开始远程桌面会话</source>
        <translation>The desktop portal restarted; the next operation opens a new remote desktop session</translation>
    </message>
    <message>
        <source>远程桌面门户没有应答，按键和点击暂不执行</source>
        <translation>The remote desktop portal does not answer; keys and clicks are not performed until it does</translation>
    </message>
    <message>
        <source>远程桌面会话已结束，下次操作时重新开始</source>
        <translation>The remote desktop session was closed; the next operation opens a new one</translation>
    </message>
    <message>
        <source>远程桌面会话已结束</source>
        <translation>the remote desktop session has ended</translation>
    </message>
    <message>
        <source>远程桌面没有及时应答</source>
        <translation>the remote desktop did not answer in time</translation>
    </message>
    <message>
        <source>远程桌面拒绝了操作：</source>
        <translation>the remote desktop refused the operation: </translation>
    </message>
    <message>
        <source>按键和点击经 EIS 连接发送</source>
        <translation>Keys and clicks go over the EIS connection</translation>
    </message>
    <message>
        <source>EIS 连接不可用，按键和点击改用 D-Bus 调用：</source>
        <translation>No EIS connection; keys and clicks go through D-Bus calls: </translation>
    </message>
    <message>
        <source>EIS 连接已结束，按键和点击改用 D-Bus 调用</source>
        <translation>The EIS connection ended; keys and clicks go through D-Bus calls</translation>
    </message>
    <message>
        <source>远程桌面未授予键盘</source>
        <translation>the remote desktop granted no keyboard</translation>
    </message>
    <message>
        <source>远程桌面未授予鼠标</source>
        <translation>the remote desktop granted no pointer</translation>
    </message>
    <message>
        <source>远程桌面未给出屏幕</source>
        <translation>the remote desktop shared no screen</translation>
    </message>
    <message>
        <source>远程桌面许可对话框尚未应答</source>
        <translation>the remote desktop permission dialog is not answered</translation>
    </message>
    <message>
        <source>远程桌面许可对话框尚未应答：应答之前按键和点击不执行</source>
        <translation>The remote desktop permission dialog has not been answered: keys and clicks are not performed until it is</translation>
    </message>
    <message>
        <source>远程桌面共享了多个屏幕，却未说明它们的位置：点击不会执行</source>
        <translation>The remote desktop shared several screens without saying where they lie: clicks are not performed</translation>
    </message>
    <message>
        <source>远程桌面未说明各屏幕的位置</source>
        <translation>the remote desktop did not say where its screens lie</translation>
    </message>
    <message>
        <source>远程桌面许可对话框久未应答，已关闭；重新询问</source>
        <translation>The remote desktop permission dialog went unanswered too long and was closed; asking again</translation>
    </message>
</context>
<context>
    <name>Protocol</name>
    <message>
        <source>设置成功</source>
        <translation>Set OK</translation>
    </message>
</context>
<context>
    <name>Runner</name>
    <message>
        <source> 未执行</source>
        <translation> not performed</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>程序未启动：</source>
        <translation>Program not started: </translation>
    </message>
    <message>
        <source>本次运行的按键和鼠标点击未执行：没有可用的桌面</source>
        <translation>Keys and clicks of this run were not performed: no desktop is available</translation>
    </message>
</context>
<context>
    <name>Session</name>
    <message>
        <source>Wayland 会话：电脑操作的按键和鼠标点击只能送达 X11 程序（经 Xwayland），原生 Wayland 窗口收不到</source>
        <translation>Wayland session: the keys and clicks of PC operations reach only X11 programs (through Xwayland), not native Wayland windows</translation>
    </message>
    <message>
        <source>无法打开X显示：</source>
        <translation>Cannot open X display: </translation>
    </message>
    <message>
        <source>未设置 DISPLAY</source>
        <translation>DISPLAY is not set</translation>
    </message>
    <message>
        <source>（电脑操作只启动程序，不按键也不点击）</source>
        <translation> (PC operations start programs but press no keys and click nothing)</translation>
    </message>
</context>
<context>
    <name>SetupApplier</name>
    <message>
        <source>引脚%1未设置：板子没有确认</source>
        <translation>Pin %1 not set: the board did not confirm</translation>
    </message>
    <message>
        <source>应用设置：共%1个引脚</source>
        <translation>Applying the setup, pins: %1</translation>
    </message>
    <message>
        <source>引脚%1：%2 已发送，等待确认</source>
        <translation>Pin %1: %2 sent, waiting for the board</translation>
    </message>
    <message>
        <source>引脚%1未设置：无法发送</source>
        <translation>Pin %1 not set: could not be sent</translation>
    </message>
    <message>
        <source>设置完成：已设置引脚 %1；未设置引脚 %2</source>
        <translation>Setup done: pins set %1; pins not set %2</translation>
    </message>
    <message>
        <source>引脚%1已由板子确认，但%2</source>
        <translation>Pin %1 was confirmed by the board, but %2</translation>
    </message>
    <message>
        <source>引脚%1已设置</source>
        <translation>Pin %1 set</translation>
    </message>
</context>
<context>
    <name>SetupCommand</name>
    <message>
        <source>--set：未知动作 %1</source>
        <translation>--set: unknown action %1</translation>
    </message>
    <message>
        <source>--set：%1 的参数不对</source>
        <translation>--set: wrong arguments for %1</translation>
    </message>
    <message>
        <source>%1 需要文件名</source>
        <translation>%1 needs a file name</translation>
    </message>
    <message>
        <source>--board 需要设备ID（十进制）</source>
        <translation>--board needs a device ID (decimal)</translation>
    </message>
    <message>
        <source>--trigger 需要触发方式</source>
        <translation>--trigger needs a mode</translation>
    </message>
    <message>
        <source>请只给出 --list、--show、--export、--apply、--set 中的一个</source>
        <translation>give exactly one of --list, --show, --export, --apply, --set</translation>
    </message>
    <message>
        <source>--json 只用于 --show</source>
        <translation>--json goes with --show only</translation>
    </message>
    <message>
        <source>--list 不带 --board</source>
        <translation>--list takes no --board</translation>
    </message>
    <message>
        <source>--trigger 只用于 --set</source>
        <translation>--trigger goes with --set only</translation>
    </message>
    <message>
        <source>--set 需要引脚号1到11</source>
        <translation>--set needs a pin number 1 to 11</translation>
    </message>
    <message>
        <source>未知触发方式 %1</source>
        <translation>unknown trigger %1</translation>
    </message>
    <message>
        <source>设置命令（无需显示器；窗口运行时经由它执行）：
  --list                         列出连接的板子：路径、设备ID、板子类型、软件版本
  --show [--board ID] [--json]   显示记录的板子设置
  --export FILE [--board ID]     把记录的设置保存为设置文件
  --apply FILE [--board ID]      把设置文件逐个引脚写入板子
  --set PIN ACTION ARGS... [--trigger MODE] [--board ID]
                                 设置一个引脚：key ctrl+s | hid 00 00 05 00 00 00 00 00 |
                                 media 205 | mouse left | mouse move up 10 |
                                 mouse wheel down 3 | string TEXT | pc-operation list.txt
                                 MODE：low high rising falling both disabled
</source>
        <translation>Setup commands (no display needed; through the window while it runs):
  --list                         the attached boards: path, device ID, board type, firmware
  --show [--board ID] [--json]   the recorded setup of a board
  --export FILE [--board ID]     saves the recorded setup as a setup file
  --apply FILE [--board ID]      sets the board&apos;s pins from a setup file, pin by pin
  --set PIN ACTION ARGS... [--trigger MODE] [--board ID]
                                 sets one pin: key ctrl+s | hid 00 00 05 00 00 00 00 00 |
                                 media 205 | mouse left | mouse move up 10 |
                                 mouse wheel down 3 | string TEXT | pc-operation list.txt
                                 MODE: low high rising falling both disabled
</translation>
    </message>
    <message>
        <source>已连接板子，但没有打开它的权限（需要安装 udev 规则，见 README）</source>
        <translation>A board is attached but may not be opened (the udev rule is missing; see README)</translation>
    </message>
    <message>
        <source>没有连接板子</source>
        <translation>No board is attached</translation>
    </message>
    <message>
        <source>没有发送任何设置</source>
        <translation>Nothing was sent</translation>
    </message>
    <message>
        <source>没有选择板子</source>
        <translation>No board is selected</translation>
    </message>
    <message>
        <source>连接了%1块板子：请用 --board ID 选择（ID 见 --list）</source>
        <translation>%1 boards are attached: choose one with --board ID (see --list)</translation>
    </message>
    <message>
        <source>没有设备ID为%1的板子</source>
        <translation>No board with the device ID %1 is attached</translation>
    </message>
    <message>
        <source>  设备ID %1</source>
        <translation>  device ID %1</translation>
    </message>
    <message>
        <source>  板子类型 %1  软件版本 %2</source>
        <translation>  board type %1  firmware %2</translation>
    </message>
    <message>
        <source>  没有应答（无法读取设备ID）</source>
        <translation>  no answer (the device ID could not be read)</translation>
    </message>
    <message>
        <source>板子 %1：</source>
        <translation>Board %1:</translation>
    </message>
    <message>
        <source>  没有记录的设置</source>
        <translation>  no assignment recorded</translation>
    </message>
    <message>
        <source>无法写入文件 %1</source>
        <translation>Cannot create file %1</translation>
    </message>
    <message>
        <source>已保存板子 %1 的%2个引脚到 %3</source>
        <translation>Saved board %1 to %3, pins: %2</translation>
    </message>
    <message>
        <source>板子 %1（%2）</source>
        <translation>Board %1 (%2)</translation>
    </message>
</context>
<context>
    <name>SetupFile</name>
    <message>
        <source>超过%1行</source>
        <translation>over %1 lines</translation>
    </message>
    <message>
        <source>须为整数</source>
        <translation>must be a whole number</translation>
    </message>
    <message>
        <source>须为字符串</source>
        <translation>must be a string</translation>
    </message>
    <message>
        <source>未知字段</source>
        <translation>unknown field</translation>
    </message>
    <message>
        <source>缺少</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>须为1到11</source>
        <translation>must be 1 to 11</translation>
    </message>
    <message>
        <source>未知动作：</source>
        <translation>unknown action: </translation>
    </message>
    <message>
        <source>未知触发方式：</source>
        <translation>unknown trigger: </translation>
    </message>
    <message>
        <source>须为数组</source>
        <translation>must be an array</translation>
    </message>
    <message>
        <source>须为组合键名</source>
        <translation>must be modifier names</translation>
    </message>
    <message>
        <source>按键与移动只能选一</source>
        <translation>a button or a move, not both</translation>
    </message>
    <message>
        <source>须为字符串</source>
        <comment>must be strings</comment>
        <translation>must be strings</translation>
    </message>
    <message>
        <source>第%1行含有GBK以外的字符</source>
        <translation>line %1 holds characters outside GBK</translation>
    </message>
    <message>
        <source>引脚%1，%2：%3</source>
        <translation>pin %1, %2: %3</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>第%1行超过%2字节</source>
        <translation>line %1 is over %2 bytes</translation>
    </message>
    <message>
        <source>第%1行含有换行</source>
        <translation>line %1 holds a line end</translation>
    </message>
    <message>
        <source>不是JSON：%1（第%2字节）</source>
        <translation>not JSON: %1 (at byte %2)</translation>
    </message>
    <message>
        <source>不是设置文件</source>
        <translation>not a setup file</translation>
    </message>
    <message>
        <source>须为 &quot;padex-setup&quot;</source>
        <translation>must be &quot;padex-setup&quot;</translation>
    </message>
    <message>
        <source>不支持的格式版本</source>
        <translation>unsupported format version</translation>
    </message>
    <message>
        <source>每项须为对象</source>
        <translation>each entry must be an object</translation>
    </message>
    <message>
        <source>重复的引脚</source>
        <translation>pin given twice</translation>
    </message>
    <message>
        <source>无法打开文件 %1</source>
        <translation>Cannot open file %1</translation>
    </message>
    <message>
        <source>文件超过%1字节</source>
        <translation>the file is over %1 bytes</translation>
    </message>
</context>
<context>
    <name>SetupRecord</name>
    <message>
        <source>无法读取设置记录 </source>
        <translation>Cannot read the setup record </translation>
    </message>
    <message>
        <source>设置记录过大：</source>
        <translation>The setup record is too large: </translation>
    </message>
    <message>
        <source>设置记录已损坏：</source>
        <translation>The setup record is damaged: </translation>
    </message>
    <message>
        <source>无法保存设置记录 </source>
        <translation>Cannot write the setup record </translation>
    </message>
</context>
<context>
    <name>ShownText</name>
    <message>
        <source> …（另有%1字节）</source>
        <translation> … (%1 more bytes)</translation>
    </message>
    <message>
        <source> …（另有%1个字符）</source>
        <translation> … (%1 more characters)</translation>
    </message>
</context>
<context>
    <name>SupportPage</name>
    <message>
        <source>技术支持：请联系您的设备供应商</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>键盘鼠标解决方案</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SystemDesktop</name>
    <message>
        <source>电脑操作：Wayland 远程桌面门户</source>
        <translation>PC operations: Wayland remote desktop portal</translation>
    </message>
    <message>
        <source>；没有远程桌面门户：</source>
        <translation>; no remote desktop portal: </translation>
    </message>
    <message>
        <source>电脑操作：X11 (XTest)</source>
        <translation>PC operations: X11 (XTest)</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>PADEX配置软件</source>
        <translation>PADEX Config</translation>
    </message>
    <message>
        <source>设备ID：</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>读取设备编号</source>
        <translation>Read ID</translation>
    </message>
    <message>
        <source>重启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>引脚</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>按下按键软件会提示是第几路并自动选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 P32</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2 P14</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3 P15(脚踏开关)</source>
        <translation>3 P15 FootSwitch</translation>
    </message>
    <message>
        <source>4 P16</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5 P17</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6 P31</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>7 P30</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8 P11</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>9 P33</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10 P34</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>11 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>低电平</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>高电平</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上升沿</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下降沿</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上下边沿</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>禁用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置键值</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>读取键值</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>出厂设置</source>
        <translation>Set Default</translation>
    </message>
    <message>
        <source>键盘</source>
        <translation>Keyboard</translation>
    </message>
    <message>
        <source>按键设置（支持所有按键）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>数字/字母/符号</source>
        <translation>alphanumeric</translation>
    </message>
    <message>
        <source>按键HID码</source>
        <translation>HID Code</translation>
    </message>
    <message>
        <source>可手动输入HID码实现任意按键</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>组合键</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特殊按键</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>回车</source>
        <translation>Enter</translation>
    </message>
    <message>
        <source>ESC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prtsc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Power</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>空格</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Page up</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Page down</translation>
    </message>
    <message>
        <source>左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>上</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>下</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Fn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F9</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F10</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F11</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F12</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>多媒体键盘</source>
        <translation>MultiMdeia KB</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>音量减 </source>
        <translation>Vol-</translation>
    </message>
    <message>
        <source>音量加 </source>
        <translation>Vol+</translation>
    </message>
    <message>
        <source>下一首 </source>
        <translation>Next</translation>
    </message>
    <message>
        <source>上一首 </source>
        <translation>Pre</translation>
    </message>
    <message>
        <source>停止 </source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>暂停/播放  </source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>快进</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>快退</source>
        <translation>Backward</translation>
    </message>
    <message>
        <source>鼠标</source>
        <translation>Mouse</translation>
    </message>
    <message>
        <source>按键</source>
        <translation>Button</translation>
    </message>
    <message>
        <source>左键</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>中键</source>
        <translation>Middle</translation>
    </message>
    <message>
        <source>右键</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>移动</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>down</translation>
    </message>
    <message>
        <source>左移</source>
        <translation>left</translation>
    </message>
    <message>
        <source>右移</source>
        <translation>right</translation>
    </message>
    <message>
        <source>上滚</source>
        <translation>wheel up</translation>
    </message>
    <message>
        <source>下滚</source>
        <translation>wheel down</translation>
    </message>
    <message>
        <source>字符串（多键）</source>
        <translation>String</translation>
    </message>
    <message>
        <source>(多键 )</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> \n表示回车符 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> \x表示十六进制HID码， 如F4写成\x3D</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电脑软件操作</source>
        <translation>PC KM</translation>
    </message>
    <message>
        <source>此页功能需本软件运行配合</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加操作 (*复杂操作建议自行写脚本或程序然后运行调用)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>键盘鼠标操作</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>运行程序</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按下键盘</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>鼠标点击坐标</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>延时 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>秒</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件加载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>另存文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清空所有</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除操作</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>演示执行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>技术支持</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LuaScript</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Unit1Device</name>
    <message>
        <source>检测到设备已连接</source>
        <translation>Device Connected...</translation>
    </message>
    <message>
        <source>命令未发送：设备不再接收命令</source>
        <translation>Command not sent: the board takes no more commands</translation>
    </message>
    <message>
        <source>窗口跟不上设备的回复：%1 个回复未更新窗口</source>
        <translation>The window could not keep up with the board: %1 replies left out of it</translation>
    </message>
</context>
<context>
    <name>Unit1Ops</name>
    <message>
        <source>运行未启动：已有%1个运行在进行</source>
        <translation>Run not started: %1 runs are going on already</translation>
    </message>
    <message>
        <source>按住Esc：已停止脚本和所有运行</source>
        <translation>Esc held: the script and every run stopped</translation>
    </message>
</context>
<context>
    <name>Unit1Script</name>
    <message>
        <source>先前停止的脚本仍在库函数中运行，暂不运行新脚本</source>
        <translation>Stopped scripts are still inside a library call: no new script for now</translation>
    </message>
    <message>
        <source>脚本已停止；它所在的库函数返回后，其线程随即结束</source>
        <translation>Script stopped; its thread ends once the library call it is in returns</translation>
    </message>
    <message>
        <source>脚本内存不足（上限 %1 MB）</source>
        <translation>script out of memory (limit %1 MB)</translation>
    </message>
    <message>
        <source>UDP服务启动失败：</source>
        <translation>UDP service failed to start: </translation>
    </message>
</context>
<context>
    <name>Unit1Setup</name>
    <message>
        <source>板子设置</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>查看设置记录</source>
        <translation>Show the recorded setup</translation>
    </message>
    <message>
        <source>保存设置文件...</source>
        <translation>Save as a setup file...</translation>
    </message>
    <message>
        <source>应用设置文件...</source>
        <translation>Apply a setup file...</translation>
    </message>
    <message>
        <source>窗口正在执行另一个设置命令</source>
        <translation>The window is busy with another setup command</translation>
    </message>
    <message>
        <source>已清空该板子的设置记录</source>
        <translation>The setup record of this board is cleared</translation>
    </message>
</context>
<context>
    <name>Unit1Tray</name>
    <message>
        <source>未找到系统托盘（通知区域）：窗口保留任务栏按钮</source>
        <translation>No notification area found: the window keeps its taskbar entry</translation>
    </message>
    <message>
        <source>显示窗口</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>已设为随桌面启动：</source>
        <translation>Starts with the desktop: </translation>
    </message>
    <message>
        <source>已取消随桌面启动：</source>
        <translation>No longer starts with the desktop: </translation>
    </message>
    <message>
        <source>无法更改自动启动项：</source>
        <translation>Could not change the autostart entry: </translation>
    </message>
</context>
<context>
    <name>Unit2</name>
    <message>
        <source>无法截取屏幕画面，不能保存该区域。</source>
        <translation>The screen could not be captured, so the region cannot be saved.</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>是否截图该区域？</source>
        <translation>Save a picture of this region?</translation>
    </message>
</context>
<context>
    <name>Win32Desktop</name>
    <message>
        <source>命令行为空</source>
        <translation>the command line is empty</translation>
    </message>
    <message>
        <source>找不到程序</source>
        <translation>program not found</translation>
    </message>
    <message>
        <source>程序无法启动，错误 </source>
        <translation>the program would not start, error </translation>
    </message>
    <message>
        <source>系统拒绝了按键（错误 </source>
        <translation>the system refused the key (error </translation>
    </message>
    <message>
        <source>光标无法移到 </source>
        <translation>the cursor cannot be moved to </translation>
    </message>
</context>
<context>
    <name>Win32HidController</name>
    <message>
        <source>检测到设备但无法打开：%1（是否有其他程序占用？）</source>
        <translation>A board is attached but cannot be opened: %1 (is another program holding it?)</translation>
    </message>
</context>
<context>
    <name>X11Desktop</name>
    <message>
        <source>X显示缺少XTest或XKB扩展：</source>
        <translation>X display lacks the XTest or XKB extension: </translation>
    </message>
</context>
<context>
    <name>X11HotKey</name>
    <message>
        <source>无法打开X显示：</source>
        <translation>Cannot open X display: </translation>
    </message>
    <message>
        <source>键盘上没有这个键：</source>
        <translation>No key on this keyboard for virtual key </translation>
    </message>
    <message>
        <source>另一个程序已占用这个热键</source>
        <translation>Another client holds this hot key</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>：已在运行，已将其窗口切换到前台</source>
        <translation>: already running; its window was brought to the front</translation>
    </message>
    <message>
        <source>padex-config：--autostart 只接受 on 或 off
</source>
        <translation>padex-config: --autostart takes on or off
</translation>
    </message>
    <message>
        <source>无法更改自动启动项：</source>
        <translation>Could not change the autostart entry: </translation>
    </message>
    <message>
        <source>已设为随桌面启动：</source>
        <translation>Starts with the desktop: </translation>
    </message>
    <message>
        <source>已取消随桌面启动：</source>
        <translation>No longer starts with the desktop: </translation>
    </message>
    <message>
        <source>padex-config：--language 只接受 zh 或 en
</source>
        <translation>padex-config: --language takes zh or en
</translation>
    </message>
    <message>
        <source>没有可以打开窗口的显示（DISPLAY 和 WAYLAND_DISPLAY 都未设置）</source>
        <translation>no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)</translation>
    </message>
    <message>
        <source>这个 Wayland 会话没有 X 显示，也没有安装 Qt 的 Wayland 平台插件（Debian 软件包 qt6-wayland）</source>
        <translation>this Wayland session has no X display, and Qt&apos;s Wayland platform plugin is not installed (Debian package qt6-wayland)</translation>
    </message>
    <message>
        <source>没有正在运行的实例接受请求：</source>
        <translation>no running instance took the request: </translation>
    </message>
</context>
</TS>
