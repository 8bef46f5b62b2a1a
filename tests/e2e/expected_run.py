"""What every run of the player shows, whatever its device or display."""

EXPECTED_STDOUT = (b"SND_UNIT_NUM = 1440\n"
                   b"Render Track ch[2]\n"
                   b"Render Track ch[2]\n"
                   b"Render Track ch[2]\n"
                   b"Render Track ch[3]\n"
                   b"Render Track ch[1]\n"
                   b"Render Track ch[10]\n"
                   b"Render Track ch[11]\n")

NOTICE_CAPTION = "Wave"
NOTICE_TEXT = "ぷれいなう : OKを押すと終了します。\n再生終わったらOK押して終了してください。"
# The notice on a terminal, where no dialog can be shown.
TERMINAL_NOTICE = f"{NOTICE_CAPTION}\n{NOTICE_TEXT}\n[Press Enter for OK]\n".encode()

# Rendering comes first; a sanitized build takes far longer than a plain one.
RUN_TIMEOUT_SECONDS = 180
