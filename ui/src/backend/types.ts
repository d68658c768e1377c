// Records exchanged with the desktop back end, as JSON.

export type FileStatus = "added" | "modified" | "deleted" | "renamed" | "typechange";
export type LineKind = "context" | "add" | "del";

export interface EmphasisSpan {
  start: number;
  end: number;
}

export interface DiffLine {
  kind: LineKind;
  oldNo: number | null;
  newNo: number | null;
  content: string;
  emphasis?: EmphasisSpan[];
}

export interface Hunk {
  header: string;
  oldStart: number;
  oldLines: number;
  newStart: number;
  newLines: number;
  lines: DiffLine[];
}

export interface FileDiff {
  path: string;
  oldPath: string | null;
  status: FileStatus;
  binary: boolean;
  lang: string | null;
  adds: number;
  dels: number;
  hunks: Hunk[];
}

export interface DiffModel {
  files: FileDiff[];
  totalAdds: number;
  totalDels: number;
}

export interface RepoInfo {
  root: string;
  name: string;
  branch: string | null;
  head: string | null;
  isDirty: boolean;
  aheadOfUpstream: number | null;
}

export interface CommitInfo {
  id: string;
  shortId: string;
  summary: string;
  authorName: string;
  authorEmail: string;
  timestamp: number;
  parentIds: string[];
}

export interface Refs {
  branches: string[];
  tags: string[];
}

export type DiffSource =
  { kind: "workingTree" } | { kind: "commit"; rev: string } | { kind: "range"; base: string; head: string } | { kind: "branchVsBase"; base: string | null };

export type Verdict = "comment";
export type ReplyStatus = "received" | "working" | "completed" | "error";

export interface ReviewComment {
  id: string;
  file: string;
  hunk?: string | null;
  selection?: string | null;
  verdict: Verdict;
  body: string;
  sent: boolean;
}

export interface ReviewState {
  repo: string;
  source: DiffSource;
  viewed: string[];
  totalFiles: number;
  comments: ReviewComment[];
}

export interface ReviewFeedback {
  messageId: string;
  repo: string;
  file: string;
  hunk?: string | null;
  selection?: string | null;
  verdict: Verdict;
  body: string;
  targetSessionId?: string | null;
}

export interface InboxMessage {
  messageId: string;
  file: string;
  hunk: string | null;
  selection: string | null;
  body: string;
  replyStatus: ReplyStatus | null;
  replyDetail: string | null;
  createdAt: number;
  updatedAt: number;
}

export interface DiffOpenRequest {
  requestId: string;
  repo: string;
  source: DiffSource;
}

export interface ReplyAck {
  messageId: string;
  status: ReplyStatus;
  detail?: string;
  sessionId?: string;
}

export interface TokenStyle {
  foreground?: string;
  background?: string;
  fontStyle?: string;
}

export interface TokenRule {
  scope?: string[];
  settings: TokenStyle;
}

export interface TextMateTheme {
  name: string;
  type: string;
  colors: Record<string, string>;
  settings: TokenRule[];
}

export interface ImportedTheme {
  name: string;
  appearance: "dark" | "light" | string;
  cssVars: Record<string, string>;
  textmate: TextMateTheme;
}

export type InstallState = "installed" | "notInstalled" | "differentVersion" | "modified" | "foreign";

export interface AgentStatus {
  claudeInstalled: boolean;
  claudeVersion: string | null;
  connected: boolean;
  installUrl: string;
}

export interface CodexStatus {
  codexInstalled: boolean;
  codexVersion: string | null;
  connected: boolean;
  skillState: InstallState;
  skillPath: string | null;
  installedVersion: string | null;
  currentVersion: string;
}

export interface ClaudeCommandStatus {
  state: InstallState;
  targetPath: string;
  installedVersion: string | null;
  currentVersion: string;
}

export interface ClaudeSkillStatus extends ClaudeCommandStatus {
  legacyCommandPath: string | null;
}

export interface ConfirmOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
}

/** The one door from the UI to the back end (desktop shell or fake). */
export interface Backend {
  openRepo(path: string): Promise<RepoInfo>;
  listRecentRepos(): Promise<RepoInfo[]>;
  listCommits(root: string, limit: number, cursor?: string): Promise<CommitInfo[]>;
  listRefs(root: string): Promise<Refs>;
  detectBaseBranch(root: string): Promise<string | null>;
  workingTreeDiff(root: string): Promise<DiffModel>;
  commitDiff(root: string, rev: string): Promise<DiffModel>;
  rangeDiff(root: string, base: string, head: string): Promise<DiffModel>;
  onWorkingTreeChanged(root: string, callback: () => void): Promise<() => void>;
  pickRepoFolder(): Promise<string | null>;
  openInEditor(root: string, path: string): Promise<void>;
  listReviewComments(repo: string, source: DiffSource): Promise<InboxMessage[]>;
  detectNvim(): Promise<string | null>;
  listNvimColorschemes(): Promise<string[]>;
  importNvimTheme(name: string): Promise<ImportedTheme>;
  agentStatus(): Promise<AgentStatus>;
  agentSidecarPath(): Promise<string>;
  agentConnect(): Promise<void>;
  agentDisconnect(): Promise<void>;
  codexStatus(): Promise<CodexStatus>;
  codexConnect(): Promise<void>;
  codexDisconnect(): Promise<void>;
  claudeCommandStatus(): Promise<ClaudeCommandStatus>;
  claudeCommandInstall(): Promise<void>;
  claudeCommandReplace(): Promise<void>;
  claudeCommandUninstall(): Promise<void>;
  claudeSkillStatus(): Promise<ClaudeSkillStatus>;
  claudeSkillInstall(): Promise<void>;
  claudeSkillReplace(): Promise<void>;
  claudeSkillUninstall(): Promise<void>;
  syncAgentSkills(): Promise<string[]>;
  pushReviewState(state: ReviewState): Promise<void>;
  pushReviewFeedback(feedback: ReviewFeedback): Promise<number>;
  onOpenDiff(callback: (request: DiffOpenRequest) => void): Promise<() => void>;
  openDiffListenerReady(): Promise<void>;
  completeOpenDiff(requestId: string, error?: string): Promise<void>;
  onReplyAck(callback: (ack: ReplyAck) => void): Promise<() => void>;
  checkForUpdate(): Promise<{ version: string } | null>;
  installUpdate(onProgress?: (percent: number) => void): Promise<void>;
  relaunchApp(): Promise<void>;
  /** A native OK/Cancel message box; true only for OK. */
  confirmDialog(message: string, options?: ConfirmOptions): Promise<boolean>;
  /** Opens a web address in the user's browser. */
  openUrl(url: string): Promise<void>;
}
