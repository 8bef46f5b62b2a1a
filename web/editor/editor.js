// The song's editor: the text with its language highlighted, and what the
// song reader says of it as diagnostics at their places, a moment after
// each change. Tab leaves the editor, as it leaves any field, so that the
// page can be walked with the keyboard; Ctrl-Enter (Cmd-Enter) plays.

import { EditorState, Prec, Transaction } from '@codemirror/state';
import {
  EditorView, drawSelection, highlightActiveLine, highlightActiveLineGutter, highlightSpecialChars,
  keymap, lineNumbers,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { forEachDiagnostic, lintGutter, lintKeymap, linter } from '@codemirror/lint';
import { songLanguage, songLinter } from './song-language.js';

// How long the text must rest before it is read again, in milliseconds: long
// enough that a note being typed is not flagged before its octave.
export const CheckDelayMs = 250;

// The editor in `parent`, holding `text`. check(text) resolves to the
// reader's {problem, warnings, tracks} or null when it cannot read;
// onChecked(result) hears each result that still matches the text; onPlay()
// is Ctrl-Enter.
export function createEditor({ parent, text, label, check, onChecked, onPlay }) {
  // The text whose diagnostics are shown: set just after the linter has
  // shown them.
  let shownFor = null;
  const onRead = (result, doc) => {
    setTimeout(() => {
      shownFor = doc;
    });
    onChecked(result);
  };
  const playKeys = Prec.highest(keymap.of([{ key: 'Mod-Enter', run: () => { onPlay(); return true; } }]));
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        playKeys,
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightSpecialChars(),
        history(),
        drawSelection(),
        highlightActiveLine(),
        songLanguage(),
        linter(songLinter(check, { onRead }), { delay: CheckDelayMs }),
        lintGutter(),
        keymap.of([...defaultKeymap, ...historyKeymap, ...lintKeymap]),
        // A tab stop of its own, as its contenteditable is already, said
        // outright for tools that look only for tabindex.
        EditorView.contentAttributes.of({ 'aria-label': label, 'aria-multiline': 'true', tabindex: '0' }),
        EditorView.lineWrapping,
      ],
    }),
  });
  return {
    view,
    text: () => view.state.doc.toString(),
    // Replaces the whole text, as one change that can be undone, unless
    // `undoable` is false.
    setText(newText, undoable = true) {
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: newText },
        annotations: Transaction.addToHistory.of(undoable),
      });
    },
    // Whether the diagnostics shown are those of the text as it stands.
    checked: () => shownFor === view.state.doc,
    // The diagnostics shown, with their lines and columns counted as the
    // reader counts them, for a look from the tests.
    diagnostics() {
      const shown = [];
      forEachDiagnostic(view.state, (diagnostic, from, to) => {
        const line = view.state.doc.lineAt(from);
        const before = line.text.slice(0, from - line.from);
        shown.push({
          severity: diagnostic.severity,
          message: diagnostic.message,
          line: line.number,
          column: [...before].length + 1,
          text: view.state.doc.sliceString(from, to),
        });
      });
      return shown;
    },
  };
}
