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
import { songHighlighting, songLanguage } from './song-language.js';

// How long the text must rest before it is read again, in milliseconds: long
// enough that a note being typed is not flagged before its octave.
export const CheckDelayMs = 250;

// The UTF-16 offset in `doc` of the reader's LINE and COLUMN, which count
// from 1 and count characters (code points), not counting a leading
// byte-order mark; the end of the line or text when they lie beyond.
export function offsetOfPosition(doc, line, column) {
  if (line > doc.lines) {
    return doc.length;
  }
  const { from, text } = doc.line(Math.max(1, line));
  let offset = line === 1 && text.startsWith('\uFEFF') ? 1 : 0;
  for (let counted = 1; counted < column && offset < text.length; counted += 1) {
    offset += text.codePointAt(offset) > 0xFFFF ? 2 : 1;
  }
  return from + offset;
}

// The end of the token that starts at `from`: the next separator or quote,
// on the same line.
function tokenEnd(doc, from) {
  const line = doc.lineAt(from);
  const rest = line.text.slice(from - line.from);
  const length = rest.search(/[\s|"']/);
  return from + Math.max(1, length < 0 ? rest.length : length);
}

// One line of the reader's report, "NAME:LINE:COLUMN: what", as a
// diagnostic; a line without a place stands at the start.
export function diagnosticOf(doc, name, line, severity) {
  const placed = line.startsWith(`${name}:`) && /^(\d+):(\d+): ([\s\S]*)$/.exec(line.slice(name.length + 1));
  if (!placed) {
    const message = line.startsWith(`${name}: `) ? line.slice(name.length + 2) : line;
    return { from: 0, to: Math.min(doc.length, 1), severity, message, line: 1, column: 1 };
  }
  const lineNumber = Number(placed[1]);
  const column = Number(placed[2]);
  const from = offsetOfPosition(doc, lineNumber, column);
  const to = from < doc.length ? Math.min(tokenEnd(doc, from), doc.lineAt(from).to) : from;
  return { from, to: Math.max(from, to), severity, message: placed[3], line: lineNumber, column };
}

// The editor in `parent`, holding `text`. check(text) resolves to the
// reader's {problem, warnings, tracks} or null when it cannot read;
// name() is the name the reader gives the song; onChecked(result) hears
// each result that still matches the text; onPlay() is Ctrl-Enter.
export function createEditor({ parent, text, label, check, name, onChecked, onPlay }) {
  // The text whose diagnostics are shown: set just after the linter has
  // shown them.
  let shownFor = null;
  const source = async (view) => {
    const doc = view.state.doc;
    const result = await check(doc.toString());
    if (!result || view.state.doc !== doc) {
      return [];
    }
    setTimeout(() => {
      shownFor = doc;
    });
    onChecked(result);
    const songName = name();
    const diagnostics = result.warnings.map((line) => diagnosticOf(doc, songName, line, 'warning'));
    if (result.problem) {
      diagnostics.unshift(diagnosticOf(doc, songName, result.problem, 'error'));
    }
    return diagnostics.map(({ from, to, severity, message }) => ({ from, to, severity, message }));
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
        songLanguage,
        songHighlighting,
        linter(source, { delay: CheckDelayMs }),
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
