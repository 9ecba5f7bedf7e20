<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_TW">
<context>
    <name>FileDialog</name>
    <message>
        <source>Eeprom File (*.Dat)</source>
        <translation>EEPROM file (*.Dat)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>Eeprom/Flash Image File (*.Bin)</source>
        <translation>EEPROM or flash image file (*.Bin)</translation>
    </message>
    <message>
        <source>EEPROM Text Source File (*.txt)</source>
        <translation>EEPROM text source file (*.txt)</translation>
    </message>
    <message>
        <source>Avago SROM File (*.txt)</source>
        <translation>Avago SROM file (*.txt)</translation>
    </message>
    <message>
        <source>Macro File (*.Mac)</source>
        <translation>Macro file (*.Mac)</translation>
    </message>
    <message>
        <source>Text File (*.txt)</source>
        <translation>Text file (*.txt)</translation>
    </message>
</context>
<context>
    <name>List</name>
    <message>
        <source>啟用變更後的新EEPROM內容</source>
        <translation>Apply the changed EEPROM contents</translation>
    </message>
    <message>
        <source>重新啟動滑鼠</source>
        <translation>Restart the mouse</translation>
    </message>
    <message>
        <source>強迫停止劇本執行</source>
        <translation>Force the script to stop</translation>
    </message>
    <message>
        <source>控制單一LED: 關</source>
        <translation>One LED: off</translation>
    </message>
    <message>
        <source>控制單一LED: 開</source>
        <translation>One LED: on</translation>
    </message>
    <message>
        <source>控制單一LED: 反向</source>
        <translation>One LED: invert</translation>
    </message>
    <message>
        <source>控制所有LED: 關</source>
        <translation>All LEDs: off</translation>
    </message>
    <message>
        <source>控制所有LED: 開</source>
        <translation>All LEDs: on</translation>
    </message>
    <message>
        <source>控制所有LED: 反向</source>
        <translation>All LEDs: invert</translation>
    </message>
    <message>
        <source>控制所有LED: 回復正常狀態</source>
        <translation>All LEDs: back to normal</translation>
    </message>
    <message>
        <source>Profile 切換</source>
        <translation>Switch profile</translation>
    </message>
    <message>
        <source>進入軔體更新模式</source>
        <translation>Enter firmware update mode</translation>
    </message>
    <message>
        <source>取得軔體版本</source>
        <translation>Get firmware version</translation>
    </message>
    <message>
        <source>取得SRAM Code 版本</source>
        <translation>Get SRAM code version</translation>
    </message>
    <message>
        <source>進入按鍵測式模式</source>
        <translation>Enter key test mode</translation>
    </message>
    <message>
        <source>退出按鍵測式模式</source>
        <translation>Leave key test mode</translation>
    </message>
    <message>
        <source>重設系統參數值</source>
        <translation>Reset system parameters</translation>
    </message>
    <message>
        <source>重設組態</source>
        <translation>Reset configuration</translation>
    </message>
    <message>
        <source>重設個人化統計</source>
        <translation>Reset personal statistics</translation>
    </message>
    <message>
        <source>重設裝置使用紀錄</source>
        <translation>Reset device usage record</translation>
    </message>
    <message>
        <source>設定讀取劇本</source>
        <translation>Set script to read</translation>
    </message>
    <message>
        <source>設定寫入劇本</source>
        <translation>Set script to write</translation>
    </message>
    <message>
        <source>設定讀取組態</source>
        <translation>Set configuration to read</translation>
    </message>
    <message>
        <source>設定寫入組態</source>
        <translation>Set configuration to write</translation>
    </message>
    <message>
        <source>顯示觀測點資料</source>
        <translation>Show watch-point data</translation>
    </message>
    <message>
        <source>[%1]: %2</source>
        <translation>[%1]: %2</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>Frimware Update Message</source>
        <translation>Firmware Update Message</translation>
    </message>
    <message>
        <source>Ostrel</source>
        <translation>Ostrel</translation>
    </message>
    <message>
        <source>OSTREL V3</source>
        <translation>OSTREL V3</translation>
    </message>
    <message>
        <source>HID DEVICE LIST</source>
        <translation>HID device list</translation>
    </message>
    <message>
        <source>Open failed</source>
        <translation>Open failed</translation>
    </message>
    <message>
        <source>Check Result</source>
        <translation>Check result</translation>
    </message>
    <message>
        <source>讀取錯誤!</source>
        <translation>Read error! The controller did not answer. Unplug the controller, plug it in again and press FW Ver. again.</translation>
    </message>
    <message>
        <source>記憶體配置失敗!</source>
        <translation>Out of memory! Close other programs and try again.</translation>
    </message>
    <message>
        <source>無法清除Code Flash</source>
        <translation>Could not clear the code flash: the controller did not take the boot request. Unplug the controller, plug it in again and start the updater again.</translation>
    </message>
    <message>
        <source>初始寫入錯誤</source>
        <translation>The controller refused the start of the write. The update goes on; if a sector cannot be written, unplug the controller, plug it in again and start the updater again.</translation>
    </message>
    <message>
        <source>無法寫入 Sector No:%1</source>
        <translation>Could not write sector %1. Unplug the mouse, plug it in again and start the updater again: the update resumes from its boot loader.</translation>
    </message>
    <message>
        <source>Boot Mode, Start Update...</source>
        <translation>Boot mode: the update starts...</translation>
    </message>
    <message>
        <source>AP Mode</source>
        <translation>Application mode</translation>
    </message>
    <message>
        <source>Finished!</source>
        <translation>Finished!</translation>
    </message>
    <message>
        <source>韌體已寫入, 但裝置未重新啟動, 請拔除後重新插上</source>
        <translation>The firmware is written, but the controller did not restart. Unplug it and plug it in again.</translation>
    </message>
    <message>
        <source>控制器的 Code Flash 已清除, 更新正在等待它的 Bootloader. 若現在關閉視窗, 控制器將沒有韌體, 直到再次執行更新.</source>
        <translation>The controller&apos;s code flash has been cleared and the update waits for its boot loader. If the window closes now, the controller has no firmware until the update is run again.</translation>
    </message>
    <message>
        <source>正在將韌體寫入控制器的 Flash (Sector %1 / %2). 若現在關閉視窗, 控制器會停在 Bootloader, 沒有韌體, 直到再次執行更新.</source>
        <translation>The firmware is being written into the controller&apos;s flash (sector %1 of %2). If the window closes now, the controller keeps running its boot loader, without firmware, until the update is run again.</translation>
    </message>
    <message>
        <source>正在將 Bootloader 寫入控制器 (Sector %1 / %2). 若現在關閉視窗, 控制器只留下一半的 Bootloader: 它可能再也無法啟動, 再次執行更新程式也無法修復.</source>
        <translation>The boot loader is being written into the controller (sector %1 of %2). If the window closes now, the controller is left with half a boot loader: it may never start again, and running the updater again cannot repair it.</translation>
    </message>
    <message>
        <source>正在將映像檔寫入控制器的 Flash (Sector %1 / %2). 若現在關閉視窗, 這些 Flash Sector 只保有部分的新映像檔.</source>
        <translation>An image is being written into the controller&apos;s flash (sector %1 of %2). If the window closes now, those flash sectors hold part of the new image.</translation>
    </message>
    <message>
        <source>%1

仍要關閉視窗嗎?</source>
        <translation>%1

Close the window anyway?</translation>
    </message>
    <message>
        <source>%1

仍要寫入嗎?</source>
        <translation>%1

Write anyway?</translation>
    </message>
    <message>
        <source>%1

本次執行的記錄檔: %2</source>
        <translation>%1

The recording of this run: %2</translation>
    </message>
    <message>
        <source>Start Update: 清除所選控制器的 Code Flash, 再寫入本程式所帶的韌體.</source>
        <translation>Start Update clears the code flash of the selected controller and writes the firmware that this program carries into it.</translation>
    </message>
    <message>
        <source>寫入USB: 將所示的 VID, PID, 製造商及產品名稱寫入所選控制器 EEPROM 的 USB 資訊區 (位址 26 至 127).</source>
        <translation>Write USB writes the vendor id, product id, manufacturer and product shown into the USB identity of the selected controller&apos;s EEPROM (addresses 26 to 127).</translation>
    </message>
    <message>
        <source>重設系統參數值: 將系統參數值寫入所選控制器的 EEPROM (位址 0x80 至 0xAD; 晶片 0x2300 以下為 0x80 至 0xA7).</source>
        <translation>Reset system parameters writes the system parameter values into the EEPROM of the selected controller (addresses 0x80 to 0xAD; 0x80 to 0xA7 below chip 0x2300).</translation>
    </message>
    <message>
        <source>此命令使所選控制器重設其 EEPROM 中的組態, 個人化統計或使用紀錄 (重設組態, 重設個人化統計, 重設裝置使用紀錄).</source>
        <translation>This command makes the selected controller reset its configuration, personal statistics or usage record in its EEPROM (Reset configuration, Reset personal statistics, Reset device usage record).</translation>
    </message>
    <message>
        <source>進入軔體更新模式 (位元組 3 為 0x10) 是 Boot 請求: 它會清除所選控制器的 Code Flash, 控制器將執行 Bootloader 直到寫入新韌體.</source>
        <translation>Enter firmware update mode with 0x10 in byte 3 is the boot request: it clears the code flash of the selected controller, which then runs its boot loader until new firmware is written.</translation>
    </message>
    <message>
        <source>FeatureOut 0x04: 以報告內容覆寫所選控制器中以 設定寫入劇本 選定的劇本.</source>
        <translation>FeatureOut of report 0x04 writes the report text over the script slot chosen with Set script to write in the selected controller.</translation>
    </message>
    <message>
        <source>FeatureOut 0x05/0x06: 以報告內容覆寫所選控制器中以 設定寫入組態 選定的組態.</source>
        <translation>FeatureOut of report 0x05 or 0x06 writes the report text over the configuration slot chosen with Set configuration to write in the selected controller.</translation>
    </message>
    <message>
        <source>FeatureOut 0x0A: 以報告內容覆寫所選控制器中 1045 欄所指的整個 Flash Sector (Sector 61 及 62 為感測器 SROM).</source>
        <translation>FeatureOut of report 0x0A writes the report text as a whole flash sector, the one that the first byte box names, of the selected controller (sectors 61 and 62 hold the sensor SROM).</translation>
    </message>
    <message>
        <source>FeatureOut 0x0A (Slot 255): 以報告內容作為所選控制器 Code Flash 的 Sector 0 至 15 送出.</source>
        <translation>FeatureOut of report 0x0A with slot 255 sends the report text as sectors 0 to 15 of the selected controller&apos;s code flash.</translation>
    </message>
    <message>
        <source>正在寫入控制器的 EEPROM (燒錄, 清除 或 簡易清除). 若現在關閉視窗, EEPROM 保留至今已寫入的位元組, 其後的位址保持舊值.</source>
        <translation>The EEPROM of the controller is being written (Burn, Erase or Quick erase). If the window closes now, the EEPROM keeps the bytes written so far and the old bytes after them.</translation>
    </message>
    <message>
        <source>正在將 USB 資訊寫入控制器的 EEPROM (寫入USB). 若現在關閉視窗, EEPROM 中的 VID, PID 或名稱可能一半舊一半新, 控制器可能再也無法以任一組被找到.</source>
        <translation>The USB identity is being written into the controller&apos;s EEPROM (Write USB). If the window closes now, the EEPROM may hold a vendor id, product id or name that is half old, half new, and the controller may not be found again under either.</translation>
    </message>
    <message>
        <source>正在將系統參數值寫入控制器的 EEPROM (重設系統參數值). 若現在關閉視窗, 只有部分參數被重設.</source>
        <translation>The system parameter values are being written into the controller&apos;s EEPROM (Reset system parameters). If the window closes now, only part of them are reset.</translation>
    </message>
    <message>
        <source>EEPROM 簽章不符: 位址 %1/%2 的值為 %3, 應為 %4.</source>
        <translation>The EEPROM signature does not match: addresses %1/%2 hold %3, expected %4.</translation>
    </message>
    <message>
        <source>晶片 %1 沒有可檢查的 EEPROM 簽章.</source>
        <translation>Chip %1 has no EEPROM signature to check.</translation>
    </message>
    <message>
        <source>No Support!</source>
        <translation>This chip does not support the command!</translation>
    </message>
    <message>
        <source>命令無法執行!</source>
        <translation>The controller could not carry out the command! Check that it is plugged in and try again.</translation>
    </message>
    <message>
        <source>FAILED</source>
        <translation>Failed: the file could not be loaded. Choose a .Bin file of at most 8192 bytes.</translation>
    </message>
    <message>
        <source>Bootloder 版本將會被寫入FLASH.
Bootloder 版本號碼是放在檔名: xxxxx-v1.bin, 版本號碼=1</source>
        <translation>The boot loader&apos;s version will be written into flash.
The version comes from the file name: xxxxx-v1.bin gives version 1.</translation>
    </message>
    <message>
        <source>比對相同!</source>
        <translation>The files are the same!</translation>
    </message>
    <message>
        <source>比對不同!</source>
        <translation>The files differ! The differing positions are listed in the report beside the first file.</translation>
    </message>
    <message>
        <source>超出EEPROM大小而未寫入的記錄數: %1</source>
        <translation>Records beyond the EEPROM size, not written: %1</translation>
    </message>
    <message>
        <source>檔名沒有 Bootloder 版本號碼 (xxxxx-v1.bin): %1</source>
        <translation>The file name gives no boot loader version (xxxxx-v1.bin): %1
Rename the file so that its name ends in -v and the version, such as boot-v1.bin.</translation>
    </message>
    <message>
        <source>要取代已存在的檔案嗎?
%1</source>
        <translation>Replace these existing files?
%1</translation>
    </message>
    <message>
        <source>無法在此資料夾寫入檔案: %1</source>
        <translation>No file can be written in this folder: %1</translation>
    </message>
    <message>
        <source>無法寫入此檔案: %1</source>
        <translation>This file cannot be written: %1</translation>
    </message>
    <message>
        <source>%1

資料尚未存檔: 請另選一個檔案.</source>
        <translation>%1

Nothing is saved yet: choose another file.</translation>
    </message>
    <message>
        <source>已寫入檔案:
%1</source>
        <translation>Files written:
%1</translation>
    </message>
    <message>
        <source>USB資訊輸入錯誤!</source>
        <translation>USB identity input error! The names may hold only characters from U+0001 to U+00FE.</translation>
    </message>
    <message>
        <source>USB VID/PID 寫入錯誤!</source>
        <translation>Could not write the USB VID/PID! Unplug the controller, plug it in again and press Write USB again.</translation>
    </message>
    <message>
        <source>USB 資訊寫入 OK!</source>
        <translation>USB identity written!</translation>
    </message>
    <message>
        <source>起始燒錄錯誤!</source>
        <translation>Could not start writing the EEPROM! Check the addresses and that the controller is plugged in, then try again.</translation>
    </message>
    <message>
        <source>燒錄錯誤! 再試一次</source>
        <translation>EEPROM write error! Trying once more.</translation>
    </message>
    <message>
        <source>燒錄錯誤!</source>
        <translation>EEPROM write error! Unplug the controller, plug it in again and burn the image again.</translation>
    </message>
    <message>
        <source>燒錄完成!!</source>
        <translation>Burn complete!</translation>
    </message>
    <message>
        <source>驗證完成!!</source>
        <translation>Verified: the EEPROM holds the image!</translation>
    </message>
    <message>
        <source>起始讀取錯誤!</source>
        <translation>Could not start reading the EEPROM! Check that the controller is plugged in and try again.</translation>
    </message>
    <message>
        <source>位址錯誤: %1</source>
        <translation>Address error: %1</translation>
    </message>
    <message>
        <source>此位址資料讀取錯誤: %1</source>
        <translation>Could not read the data at this address: %1</translation>
    </message>
    <message>
        <source>資料錯誤: %1</source>
        <translation>Data error: %1
A byte takes a number from 0 to 255 (0xFF).</translation>
    </message>
    <message>
        <source>寫入此位址資料錯誤: %1</source>
        <translation>Could not write the data at this address: %1</translation>
    </message>
    <message>
        <source>命令執行 OK!</source>
        <translation>Report sent: the controller took it.</translation>
    </message>
    <message>
        <source>命令執行OK!</source>
        <translation>Command done!</translation>
    </message>
    <message>
        <source>命令錯誤!</source>
        <translation>Command error! A byte box holds a number that one byte cannot carry (0 to 0xFF).</translation>
    </message>
    <message>
        <source>不支援此命令!</source>
        <translation>This chip does not support the command!</translation>
    </message>
    <message>
        <source>軔體版本: v%1</source>
        <translation>Firmware version: v%1</translation>
    </message>
    <message>
        <source>感測器SRAM版本: %1</source>
        <translation>Sensor SRAM version: %1</translation>
    </message>
    <message>
        <source>Memory Allocation Failure!!</source>
        <translation>Out of memory!</translation>
    </message>
    <message>
        <source>Bad Report format!!</source>
        <translation>Bad report format! Type the values as decimal or 0x-hexadecimal numbers, separated by spaces, commas or line breaks.</translation>
    </message>
    <message>
        <source>%1 Bytes sent!</source>
        <translation>%1 bytes sent!</translation>
    </message>
    <message>
        <source>No Path</source>
        <translation>No file was chosen.</translation>
    </message>
    <message>
        <source>File Not Found: %1</source>
        <translation>File not found: %1</translation>
    </message>
    <message>
        <source>Bad Macro File  Format</source>
        <translation>Bad macro file format: the macro must be 2048 bytes long.</translation>
    </message>
    <message>
        <source>Bad Macro File LOad</source>
        <translation>Could not load the macro file: it is shorter than its header says.</translation>
    </message>
    <message>
        <source>Macro write into mouse filed</source>
        <translation>Could not write the macro into the mouse. Check the slot number in the Macro: box and that the mouse is plugged in.</translation>
    </message>
    <message>
        <source>Fail to read macro from mouse!</source>
        <translation>Could not read the macro from the mouse! Check the slot number in the Macro: box and that the mouse is plugged in.</translation>
    </message>
    <message>
        <source>Macro file not written: %1</source>
        <translation>Macro file not written: %1</translation>
    </message>
    <message>
        <source>不能打開檔案: %1</source>
        <translation>Cannot open the file: %1
Check that it exists and that you may read it, or write the folder it goes into.</translation>
    </message>
    <message>
        <source>檔案長度錯誤</source>
        <translation>File length error! The file is longer or shorter than this command takes.</translation>
    </message>
    <message>
        <source>檔案格式錯誤</source>
        <translation>File format error! The file is not of the kind this command takes.</translation>
    </message>
    <message>
        <source>沒有加入合併的檔案</source>
        <translation>No files to merge: add them with Add file first.</translation>
    </message>
    <message>
        <source>=================[ 支援IC ]==================
%1========================================
</source>
        <translation>=================[ Supported chips ]==================
%1========================================
</translation>
    </message>
    <message>
        <source>Macro Name: (%1), %2
Macro Length: %3
Method: (%4)%5
Repeat Loop: %6
Time Units: %7</source>
        <translation>Macro name: (%1), %2
Macro length: %3
Method: (%4)%5
Repeat loop: %6
Time units: %7</translation>
    </message>
    <message>
        <source>No permission to open the controller &quot;%1&quot;.
Install the udev rule once, from the updater&apos;s source folder:
sudo cp packaging/70-ostrel-controller.rules /etc/udev/rules.d/
sudo udevadm control --reload &amp;&amp; sudo udevadm trigger
Then unplug and replug the controller and start the updater again.</source>
        <translation>No permission to open the controller &quot;%1&quot;.
Install the udev rule once, from the updater&apos;s source folder:
sudo cp packaging/70-ostrel-controller.rules /etc/udev/rules.d/
sudo udevadm control --reload &amp;&amp; sudo udevadm trigger
Then unplug and replug the controller and start the updater again.</translation>
    </message>
    <message>
        <source>No permission to open the controller &quot;%1&quot;.
The udev rule %2, installed with the updater, gives the user at the seat access to it. Have udev apply it:
sudo udevadm control --reload &amp;&amp; sudo udevadm trigger
Then unplug and replug the controller and start the updater again.</source>
        <translation>No permission to open the controller &quot;%1&quot;.
The udev rule %2, installed with the updater, gives the user at the seat access to it. Have udev apply it:
sudo udevadm control --reload &amp;&amp; sudo udevadm trigger
Then unplug and replug the controller and start the updater again.</translation>
    </message>
    <message>
        <source>No permission to open the controller &quot;%1&quot;.
Copy the udev rule once into a folder that udev reads:
sudo cp %2 /etc/udev/rules.d/
sudo udevadm control --reload &amp;&amp; sudo udevadm trigger
Then unplug and replug the controller and start the updater again.</source>
        <translation>No permission to open the controller &quot;%1&quot;.
Copy the udev rule once into a folder that udev reads:
sudo cp %2 /etc/udev/rules.d/
sudo udevadm control --reload &amp;&amp; sudo udevadm trigger
Then unplug and replug the controller and start the updater again.</translation>
    </message>
    <message>
        <source>No Slection</source>
        <translation>Nothing selected</translation>
    </message>
    <message>
        <source>All Hid Interface:
%1All Hid Device:
%2</source>
        <translation>All HID interfaces:
%1All HID devices:
%2</translation>
    </message>
    <message>
        <source>All Hid Interface:
%1</source>
        <translation>All HID interfaces:
%1</translation>
    </message>
    <message>
        <source>All Hid Device:
%1</source>
        <translation>All HID devices:
%1</translation>
    </message>
    <message>
        <source>Device: %1</source>
        <translation>Device: %1</translation>
    </message>
    <message>
        <source>[%1] Device: %2</source>
        <translation>[%1] Device: %2</translation>
    </message>
    <message>
        <source>起始清除錯誤!</source>
        <translation>Erase error! The first byte could not be erased; nothing was written.</translation>
    </message>
    <message>
        <source>清除錯誤! 再試一次</source>
        <translation>Erase error! Trying again.</translation>
    </message>
    <message>
        <source>清除錯誤!</source>
        <translation>Erase error! The erase stopped; the bytes before this one are erased.</translation>
    </message>
    <message>
        <source>清除完成!!</source>
        <translation>Erase complete!</translation>
    </message>
    <message>
        <source>清除範圍錯誤! 起始位址須小於結束位址, 且都不大於 %1</source>
        <translation>Erase range error! The start address must be below the end address, and neither may be above %1.</translation>
    </message>
    <message>
        <source>尚未燒錄, 沒有可清除的位址!</source>
        <translation>Nothing has been burnt yet: there are no addresses to erase again.</translation>
    </message>
    <message>
        <source>燒錄已停止於位址 %1: 已寫入 %2 / %3 筆, 其餘位址保持原值.</source>
        <translation>Burn stopped at address %1: %2 of %3 records written; the other addresses keep their old values.</translation>
    </message>
    <message>
        <source>清除已停止於位址 %1: 已寫入 %2 / %3 筆, 其餘位址保持原值.</source>
        <translation>Erase stopped at address %1: %2 of %3 records written; the other addresses keep their old values.</translation>
    </message>
    <message>
        <source>驗證已停止於位址 %1: 已比對 %2 / %3 筆, 不同 %4 筆.</source>
        <translation>Verify stopped at address %1: %2 of %3 records compared, %4 differ.</translation>
    </message>
    <message>
        <source>讀取已停止於位址 %1: 已讀取 %2 / %3 位元組, 未存檔.</source>
        <translation>Read stopped at address %1: %2 of %3 bytes read; nothing was saved.</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>-------------------[ Error Count=%1 ]-------------------
位址     檔案   讀出
%2</source>
        <translation>-------------------[ Differences: %1 ]-------------------
Address  File   Read
%2</translation>
    </message>
    <message>
        <source>USB資訊輸入錯誤! %1: 須為數字 (十進位, 或 0x 開頭的十六進位)</source>
        <translation>USB identity input error! %1: must be a number (decimal, or hexadecimal after 0x).</translation>
    </message>
    <message>
        <source>USB資訊輸入錯誤! %1: 最多 47 個字元, 每個字元須在 0x01 至 0xfe 之間</source>
        <translation>USB identity input error! %1: at most 47 characters, each from 0x01 to 0xfe.</translation>
    </message>
    <message>
        <source>%1

要繼續嗎?</source>
        <translation>%1

Go on?</translation>
    </message>
    <message>
        <source>燒錄: 將檔案 %1 的 %2 筆記錄寫入 %3 的 EEPROM, 位址 %4 - %5.</source>
        <translation>Burn: writes the %2 records of the file %1 into the EEPROM of %3, addresses %4 to %5.</translation>
    </message>
    <message>
        <source>清除: 將 %1 的 EEPROM 位址 %2 - %3 (%4 個位元組) 寫為 0xFF.</source>
        <translation>Erase: writes 0xFF into the EEPROM of %1 at the addresses %2 to %3 (%4 bytes).</translation>
    </message>
    <message>
        <source>簡易清除: 將 %1 的 EEPROM 中上次燒錄的 %2 個位址 (%3 - %4) 寫為 0xFF.</source>
        <translation>Quick erase: writes 0xFF into the EEPROM of %1 at the %2 addresses of the last burn (%3 to %4).</translation>
    </message>
    <message>
        <source>更新DFU: 將檔案 %1 寫入 %2 的 Bootloader 區, Flash Sector %3 - %4 (%5 個位元組).</source>
        <translation>Update DFU: writes the file %1 into the boot-loader area of %2, flash sectors %3 to %4 (%5 bytes).</translation>
    </message>
    <message>
        <source>更新SROM: 將檔案 %1 的資料寫入 %2 的感測器 SROM, Flash Sector %3 - %4 (%5 個位元組).</source>
        <translation>Update SROM: writes the bytes of the file %1 into the sensor SROM of %2, flash sectors %3 to %4 (%5 bytes).</translation>
    </message>
    <message>
        <source>更新RF測試: 將檔案 %1 寫入 %2 的 RF 測試程式區, Flash Sector %3 - %4 (%5 個位元組).</source>
        <translation>Update RF test: writes the file %1 into the RF test image area of %2, flash sectors %3 to %4 (%5 bytes).</translation>
    </message>
    <message>
        <source>更新RF-SROM: 將檔案 %1 的資料寫入 %2 的 RF SROM, Flash Sector %3 - %4 (%5 個位元組).</source>
        <translation>Update RF-SROM: writes the bytes of the file %1 into the RF SROM of %2, flash sectors %3 to %4 (%5 bytes).</translation>
    </message>
    <message>
        <source>更新韌體(DBG): 清除 %1 的 Code Flash, 再寫入本程式所帶的韌體, 並顯示每個狀態.</source>
        <translation>Update FW (DBG): clears the code flash of %1 and writes the firmware that this program carries into it, showing every status.</translation>
    </message>
    <message>
        <source>寫入巨集檔至滑鼠: 以檔案 %1 的巨集覆寫 %2 的巨集 %3.</source>
        <translation>Macro file to mouse: writes the macro of the file %1 over macro slot %3 of %2.</translation>
    </message>
    <message>
        <source>巨集編號錯誤! 須為 0 至 255: %1</source>
        <translation>Macro slot error! The box 巨集: must name a slot from 0 to 255: %1</translation>
    </message>
    <message>
        <source>巨集是空的 (全部 0xFF): 巨集 %1</source>
        <translation>The macro slot is empty (all 0xFF): slot %1</translation>
    </message>
    <message>
        <source>巨集已寫入滑鼠: 巨集 %1, 檔案 %2</source>
        <translation>Macro written into the mouse: slot %1, from the file %2</translation>
    </message>
    <message>
        <source>巨集已存檔: 巨集 %1, 檔案 %2</source>
        <translation>Macro saved: slot %1, into the file %2</translation>
    </message>
    <message>
        <source>命令框錯誤! 位元組 %1 須為 0 至 0xff: %2</source>
        <translation>Frame box error! Byte %1 must be 0 to 0xff: %2</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>FW Update V1.1</source>
        <translation>Firmware Update V1.1</translation>
    </message>
    <message>
        <source>FW Update V1.1 - Engineering mode</source>
        <translation>Firmware Update V1.1 - Engineering mode</translation>
    </message>
    <message>
        <source>VID: ??</source>
        <translation>VID: ??</translation>
    </message>
    <message>
        <source>PID: ??</source>
        <translation>PID: ??</translation>
    </message>
    <message>
        <source>Device Name:</source>
        <translation>Device name:</translation>
    </message>
    <message>
        <source>Manufacturer:</source>
        <translation>Manufacturer:</translation>
    </message>
    <message>
        <source>FW Ver.</source>
        <translation>FW Ver.</translation>
    </message>
    <message>
        <source>FW Version:</source>
        <translation>FW version:</translation>
    </message>
    <message>
        <source>Update Schedule</source>
        <translation>Update progress</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>本版本支援IC列表</source>
        <translation>Supported chips</translation>
    </message>
    <message>
        <source>ReScan</source>
        <translation>Rescan</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Version: %1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>IC 版本: ??</source>
        <translation>Chip: ??</translation>
    </message>
    <message>
        <source>Start Update</source>
        <translation>Start Update</translation>
    </message>
    <message>
        <source>更新DFU</source>
        <translation>Update DFU</translation>
    </message>
    <message>
        <source>更新韌體(DBG)</source>
        <translation>Update FW (DBG)</translation>
    </message>
    <message>
        <source>更新SROM</source>
        <translation>Update SROM</translation>
    </message>
    <message>
        <source>更新RF測試</source>
        <translation>Update RF test</translation>
    </message>
    <message>
        <source>更新RF-SROM</source>
        <translation>Update RF-SROM</translation>
    </message>
    <message>
        <source>燒錄</source>
        <translation>Burn</translation>
    </message>
    <message>
        <source>驗證</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>存檔</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Tovik存檔</source>
        <translation>Tovik save</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Erase</translation>
    </message>
    <message>
        <source>簡易清除</source>
        <translation>Quick erase</translation>
    </message>
    <message>
        <source> 起始位址:</source>
        <translation> Start:</translation>
    </message>
    <message>
        <source>結束位址:</source>
        <translation>End:</translation>
    </message>
    <message>
        <source>記憶體管理</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>位址:</source>
        <translation>Addr.:</translation>
    </message>
    <message>
        <source>資料:</source>
        <translation>Data:</translation>
    </message>
    <message>
        <source>讀取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>讀取下一個</source>
        <translation>Read next</translation>
    </message>
    <message>
        <source>寫入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>寫入下一個</source>
        <translation>Write next</translation>
    </message>
    <message>
        <source>寫入USB</source>
        <translation>Write USB</translation>
    </message>
    <message>
        <source>轉檔</source>
        <translation>Conversions</translation>
    </message>
    <message>
        <source>BIN格式轉換</source>
        <translation>Convert BIN</translation>
    </message>
    <message>
        <source>TXT格式轉換</source>
        <translation>Convert TXT</translation>
    </message>
    <message>
        <source>.DAT格式轉換</source>
        <translation>Convert .DAT</translation>
    </message>
    <message>
        <source>.ASM格式轉換</source>
        <translation>Convert .ASM</translation>
    </message>
    <message>
        <source>.C 格式轉換</source>
        <translation>Convert .C</translation>
    </message>
    <message>
        <source>BIN轉 C</source>
        <translation>BIN to C</translation>
    </message>
    <message>
        <source>DAT轉可視TXT</source>
        <translation>DAT to TXT</translation>
    </message>
    <message>
        <source>DAT轉可視eTXT</source>
        <translation>DAT to eTXT</translation>
    </message>
    <message>
        <source>轉成 BIN:</source>
        <translation>To BIN:</translation>
    </message>
    <message>
        <source>轉成 DAT:</source>
        <translation>To DAT:</translation>
    </message>
    <message>
        <source>SRAM轉檔:</source>
        <translation>SRAM files:</translation>
    </message>
    <message>
        <source>16K 檔案比對</source>
        <translation>Compare 16K</translation>
    </message>
    <message>
        <source>.BIN 檔案比對</source>
        <translation>Compare .BIN</translation>
    </message>
    <message>
        <source>24C128W</source>
        <translation>24C128W</translation>
    </message>
    <message>
        <source>分割成2K檔案</source>
        <translation>Split into 2K</translation>
    </message>
    <message>
        <source>檔案合併</source>
        <translation>Merge files</translation>
    </message>
    <message>
        <source>程式合併</source>
        <translation>Merge program</translation>
    </message>
    <message>
        <source>軔體檔案加密</source>
        <translation>FW checksum</translation>
    </message>
    <message>
        <source>特殊處理:</source>
        <translation>Special:</translation>
    </message>
    <message>
        <source>命令處理</source>
        <translation>Commands</translation>
    </message>
    <message>
        <source>滑鼠命令</source>
        <translation>Send command</translation>
    </message>
    <message>
        <source>感測器管理</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>巨集:</source>
        <translation>Macro:</translation>
    </message>
    <message>
        <source>寫入巨集檔至滑鼠</source>
        <translation>Macro file to mouse</translation>
    </message>
    <message>
        <source>自滑鼠讀出巨集至檔案</source>
        <translation>Mouse macro to file</translation>
    </message>
    <message>
        <source>FeatureIn</source>
        <translation>FeatureIn</translation>
    </message>
    <message>
        <source>FeatureOut</source>
        <translation>FeatureOut</translation>
    </message>
    <message>
        <source>Feature reports</source>
        <translation>Feature reports</translation>
    </message>
    <message>
        <source>Other updates</source>
        <translation>Other updates</translation>
    </message>
    <message>
        <source>EEPROM</source>
        <translation>EEPROM</translation>
    </message>
    <message>
        <source>Macros</source>
        <translation>Macros</translation>
    </message>
    <message>
        <source>合併檔案</source>
        <translation>Merge files</translation>
    </message>
    <message>
        <source>加入檔案</source>
        <translation>Add file</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>位址 %1: %2 / %3, 約剩 %4 秒</source>
        <translation>Address %1: %2 of %3, about %4 s left</translation>
    </message>
    <message>
        <source>沒有控制器: 請插上一個控制器</source>
        <translation>No controller: plug one in</translation>
    </message>
    <message>
        <source>ReScan: 找到 %1 個控制器 - %2</source>
        <translation>ReScan: found %1 controllers - %2</translation>
    </message>
    <message>
        <source>控制器 %1, 晶片 %2, 韌體版本 %3, 連接埠 %4</source>
        <translation>Controller %1, chip %2, firmware version %3, port %4</translation>
    </message>
    <message>
        <source>控制器 %1, 晶片 %2, 韌體版本 %3</source>
        <translation>Controller %1, chip %2, firmware version %3</translation>
    </message>
    <message>
        <source>控制器 %1, 晶片 %2, 沒有回應, 連接埠 %3</source>
        <translation>Controller %1, chip %2, no answer, port %3</translation>
    </message>
    <message>
        <source>控制器 %1, 晶片 %2, 沒有回應</source>
        <translation>Controller %1, chip %2, no answer</translation>
    </message>
    <message>
        <source>Save log…</source>
        <translation>Save log…</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>執行中: 請等目前的工作結束</source>
        <translation>A run is going on: wait for it to end</translation>
    </message>
    <message>
        <source>沒有執行中的工作</source>
        <translation>No run is going on</translation>
    </message>
    <message>
        <source>尚未燒錄: 沒有可清除的位址</source>
        <translation>Nothing burnt yet: no addresses to erase</translation>
    </message>
    <message>
        <source>控制器沒有回應</source>
        <translation>The controller did not answer</translation>
    </message>
    <message>
        <source>這個控制器的晶片不支援這個功能</source>
        <translation>The chip of this controller does not support this function</translation>
    </message>
    <message>
        <source>命令位元組 %1</source>
        <translation>Command byte %1</translation>
    </message>
    <message>
        <source>已寫入位址 %1: %2</source>
        <translation>Written at address %1: %2</translation>
    </message>
    <message>
        <source>已存檔: %1 (%2 個位元組)</source>
        <translation>Saved: %1 (%2 bytes)</translation>
    </message>
    <message>
        <source>已寫入感測器暫存器 %1: %2</source>
        <translation>Written to sensor register %1: %2</translation>
    </message>
</context>
</TS>
