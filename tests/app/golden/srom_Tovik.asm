; SROM Size
;   Note: if SRAM Code Size == 1.5K, need define _USE_1K5_SROM_
C_SZ_SROM_WORDS		EQU	0x0001
C_SZ_SROM_BYTES		EQU	0x0003
_USE_1K5_SROM_		EQU	(1)


;=============================================================================
;                                SROM CODE
;=============================================================================
;   Note: Write Sequence is first Low-Byte, then High-Byte
;.............................................................................
SROM_TABLE	DB	0x12, 0x34
		DB	0x56, 0xFF
