// Type declarations of the bridge object fmx that the web control publishes to its page, and of
// the promise client in fmx-client.js. The members of Fmx are the control's script-visible
// members, in the control's order: signals, slots, invokable methods.

/** A signal of the bridge: the page connects functions to it. */
interface FmxSignal<Args extends unknown[]> {
    connect(handler: (...args: Args) => void): void;
    disconnect(handler: (...args: Args) => void): void;
}

interface Fmx {
    // Signals.
    /** An error text of a transfer or of a host request, after the call that caused it. */
    readonly ajaxError: FmxSignal<[response_data: string]>;
    /** Bytes moved so far by the running transfer, and its total (-1 or 0 when unknown). */
    readonly ajaxProgress: FmxSignal<[bytes_received: number, bytes_total: number]>;
    /** A transfer's result text, after the call that started it. */
    readonly ajaxSuccess: FmxSignal<[response_data: string]>;
    /** A message of the host. */
    readonly controlMessage: FmxSignal<[response_data: string]>;
    /** The find key was pressed. */
    readonly findInDocument: FmxSignal<[]>;
    /** The find-next key was pressed. */
    readonly findNextInDocument: FmxSignal<[]>;
    /** The find-previous key was pressed. */
    readonly findPrevInDocument: FmxSignal<[]>;
    /** The host asks the page to fetch its data again. */
    readonly resetData: FmxSignal<[]>;

    // Slots. The ...Deferrer slots, the remote... handlers, the ...KeyHandler slots and setup
    // are the control's own: a page never calls them.
    ajaxErrorDeferrer(): void;
    ajaxSuccessDeferrer(): void;
    alertTaskbar(): void;
    controlMessageDeferrer(): void;
    createPDF(qsFilename: string, qsdata: string, qspage_config: string): boolean;
    exportPDF(): void;
    findInDocumentKeyHandler(): void;
    findNextInDocumentKeyHandler(): void;
    findPrevInDocumentKeyHandler(): void;
    loadFinished(): void;
    print(): void;
    quitApplication(): void;
    remoteRequestError(network_error: number): void;
    remoteRequestFinished(): void;
    remoteRequestProgress(bytes_received: number, bytes_total: number): void;
    remoteRequestReadyRead(): void;
    remoteSslErrors(ssl_errors: unknown[]): void;
    remoteSyncFinished(): void;
    remoteSyncReadyRead(): void;
    resetDataDeferrer(): void;
    setup(): void;
    syncronizeData(bState: boolean): void;
    toggleFullscreen(): boolean;
    zoomDefault(): void;
    zoomIn(): void;
    zoomOut(): void;

    // Invokable methods.
    ajax(qsajax_type: string, qsurl: string, qsdata: string, qsdata_type: string): string;
    ajaxOption(qsdata_type: "clear" | "binary" | "no-certificate-check" | "header" | string,
               qsdata: string): string;
    currentLanguage(): string;
    environmentValue(qs_environment_variable_name: string): string;
    getDirectory(qsTitle: string, qsFilename: string): string;
    getSpellcheckDictionaries(): string;
    getSpellcheckGuesses(qsword: string): string;
    highlightText(qsMessage: string): void;
    ignoreSpellcheckWord(qsword: string): void;
    isVisible(): boolean;
    learnSpellcheckWord(qsword: string): void;
    openUrlInBrowser(qsurl: string): string;
    setSpellcheckDictionary(qsLanguage: string): boolean;
    spellcheckWord(qsword: string): boolean;
    storageLocation(qs_storage_location_name: "DocumentsLocation" | "PicturesLocation" |
                    "PublicationsLocation" | "DataLocation" | string): string;
}

/** What went wrong, as the client tells it. */
type FmxErrorKind =
    | "host"       // the host refused a request (its exception) or the control has no host binding
    | "parse"      // a reply that should be JSON or a listing is not
    | "usage"      // the call itself is wrong: a bad header, a field name, a URL of another kind
    | "http"       // the server answered with an error status
    | "network"    // no answer: refused connection, unknown host, closed connection
    | "timeout"    // the connection timed out
    | "tls"        // the TLS handshake failed (an untrusted certificate, for one)
    | "proxy"      // the proxy refused or could not be reached
    | "protocol"   // a URL scheme or operation the network library does not know
    | "storage"    // the storage transfer refused its fields or a local file
    | "cancelled"; // cancelled by the page, or stopped by another transfer

declare class FmxError extends Error {
    constructor(kind: FmxErrorKind, message: string, fields?: {
        status?: number; code?: number; url?: string; remoteMessage?: string; detail?: unknown;
    });
    readonly name: "FmxError";
    readonly kind: FmxErrorKind;
    /** The HTTP status when the server's answer tells one, else 0. */
    readonly status: number;
    /** The control's network error number (203 for a missing remote file, 99 local), else 0. */
    readonly code: number;
    /** The request's URL or path; for storage requests where the control sends it. */
    readonly url: string;
    /** The server's own text, if it sent one. */
    readonly remoteMessage: string;
    /** The error object or text as the control gave it. */
    readonly detail: unknown;
}

interface FmxProgress {
    loaded: number;
    /** null while the total is unknown. */
    total: number | null;
    /** 0 to 100; null while the total is unknown. */
    percent: number | null;
}

interface FmxStorageOptions {
    /** Raw headers sent with the request, name to value. */
    headers?: { [name: string]: string };
    noCertificateCheck?: boolean;
    onProgress?: (progress: FmxProgress) => void;
}

interface FmxTransferOptions extends FmxStorageOptions {
    /** The reply's bytes as a Uint8Array instead of text. */
    binary?: boolean;
    /** The reply parsed as JSON; a reply that is not JSON rejects with kind "parse". */
    json?: boolean;
}

/** A queued transfer; cancel() withdraws it while queued and stops it while it runs. */
interface FmxTransfer<T> extends Promise<T> {
    /** False once the transfer has ended. */
    cancel(): boolean;
}

/** Where a file lies in the storage service: host is its base URL, or "localhost". */
interface FmxStoragePlace {
    host: string;
    key: string;
    path?: string;
    name?: string;
}

interface FmxStorageEntry {
    name: string;
    size: number;
    /** null when the listing gives no readable date. */
    modified: Date | null;
    folder: boolean;
}

type FmxFormFields = { [name: string]: string | number | boolean | null | undefined };

interface FmxClient {
    readonly fmx: Fmx;
    /** A host request (/app/controller/action/...), its reply parsed as JSON. */
    host<T = unknown>(method: string, path: string, data?: FmxFormFields | string): Promise<T>;
    /** A message to the host: POST /app/ControlContext/<action>. */
    send(action: string, fields?: FmxFormFields): Promise<unknown>;
    transfer(method: string, url: string, data: FmxFormFields | string | null | undefined,
             options: FmxTransferOptions & { binary: true }): FmxTransfer<Uint8Array>;
    transfer<T = unknown>(method: string, url: string,
                          data: FmxFormFields | string | null | undefined,
                          options: FmxTransferOptions & { json: true }): FmxTransfer<T>;
    transfer(method: string, url: string, data?: FmxFormFields | string | null,
             options?: FmxTransferOptions): FmxTransfer<string>;
    download(place: FmxStoragePlace, options?: FmxStorageOptions): FmxTransfer<string>;
    upload(place: FmxStoragePlace, options?: FmxStorageOptions): FmxTransfer<string>;
    list(place: FmxStoragePlace, options?: FmxStorageOptions): FmxTransfer<FmxStorageEntry[]>;
    remove(place: FmxStoragePlace, options?: FmxStorageOptions): FmxTransfer<string>;
    on(event: "message", listener: (text: string) => void): FmxClient;
    on(event: "reset" | "find" | "findNext" | "findPrev", listener: () => void): FmxClient;
    on(event: "error", listener: (error: FmxError) => void): FmxClient;
    on(event: "unclaimed", listener: (signal: { signal: string; text: string }) => void): FmxClient;
    off(event: string, listener: (...args: any[]) => void): FmxClient;
    /** Resolves once the document is ready and the control has been told so. */
    ready(): Promise<FmxClient>;
    /** Transfers queued or running. */
    pending(): number;
}

/** The client of a bridge, fmx when none is given; always the same client for one bridge. */
declare function fmxClient(bridge?: Fmx): FmxClient;

declare var fmx: Fmx;

interface Window {
    fmx: Fmx;
    fmxClient: typeof fmxClient;
    FmxError: typeof FmxError;
}

// ---------------------------------------------------------------------------------------------
// Files inside the folders the host grants its pages.

interface Fmx {
    // Invokable methods for files, after the control's others. Each answers JSON text: "{}"
    // when done, {"error": kind, "message": text} when refused or failed.
    /** {"entries": FmxFolderEntry[]} */
    listFolder(qsPath: string): string;
    /** {"text": the content}, for UTF-8 files. */
    readTextFile(qsPath: string): string;
    /** {"base64": the content}. */
    readBinaryFile(qsPath: string): string;
    writeTextFile(qsPath: string, qsText: string, bAppend: boolean): string;
    writeBinaryFile(qsPath: string, qsBase64: string, bAppend: boolean): string;
    makeFolder(qsPath: string): string;
    removeFile(qsPath: string): string;
    /** Copies a local file into the storage folder under the "/"-separated name given. */
    copyToStorage(qsPath: string, qsStorageName: string): string;
    /** Copies a file of the storage folder to a local path. */
    copyFromStorage(qsStorageName: string, qsPath: string): string;
}

/** One entry of a listed folder; links are listed as themselves. */
interface FmxFolderEntry {
    name: string;
    kind: "file" | "folder" | "link" | "other";
    /** Bytes, for files; 0 for the other kinds. */
    size: number;
    /** Last modification, UTC, ISO 8601. */
    modified: string;
}

/**
 * Promise calls of the file members. Each rejects with an FmxError of kind "storage" whose
 * detail is the control's {"error", "message"} object; its error is "not granted", "bad path",
 * "not found", "not a file", "not a folder", "not text", "too large", "bad data" or "failed".
 */
interface FmxFiles {
    list(path: string): Promise<FmxFolderEntry[]>;
    readText(path: string): Promise<string>;
    readBytes(path: string): Promise<Uint8Array>;
    writeText(path: string, text: string, options?: { append?: boolean }): Promise<void>;
    writeBytes(path: string, bytes: ArrayLike<number>, options?: { append?: boolean }): Promise<void>;
    makeFolder(path: string): Promise<void>;
    remove(path: string): Promise<void>;
    copyToStorage(path: string, storageName: string): Promise<void>;
    copyFromStorage(storageName: string, path: string): Promise<void>;
}

/** The file calls of a bridge, fmx when none is given. */
declare function fmxFiles(bridge?: Fmx): FmxFiles;

interface Window {
    fmxFiles: typeof fmxFiles;
}
