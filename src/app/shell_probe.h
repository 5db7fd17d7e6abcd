#pragma once
// The test probe's view of the shell ({"cmd":"shell"}): what the status line says, the
// backend link's state and the poll timing; with CORVID_UI_TEST_MODE "1" also "shell_send",
// which sends lines through the controller. The probe listens only when CORVID_UI_CONTROL is
// set; the reply carries no secrets (held login lines are shown by their word only).
class DuVezudOzoda;

void register_shell_probe_commands(DuVezudOzoda &controller);
